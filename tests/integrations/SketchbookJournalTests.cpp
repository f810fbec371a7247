// The sketchbook: milestones from snapshots, the month entry, the cap, the
// storage key and the stored JSON form.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "TestFolder.h"
#include "integrations/SketchbookJournal.h"
#include "platform/FileDefaults.h"
#include "platform/MemoryDefaults.h"

namespace tessary::integrations {
namespace {

using Entry = SketchbookJournal::Entry;
using model::DesktopItem;
using model::DesktopSnapshot;
using platform::MemoryDefaults;
using namespace std::chrono_literals;

// Every snapshot belongs to this repository unless a test passes another one. The journal's
// repository and its storage key both come from it.
const std::string root = "/Users/me/project";
// Each test passes this fixed instant to observe as the current time. A new journal takes it as
// firstSeen, written back as "2024-05-01T12:00:00Z". The dereference assumes the parse succeeds.
const Instant start = *parseInternetTime("2024-05-01T12:00:00Z");

// Holds what a case varies about one item. The trailing optionals default to nullopt, so a
// four-member brace list such as {"a", "A", "running", time} leaves the pull request and watch
// state unset.
struct ItemSpec {
    std::string id;
    std::string title;
    std::string status;
    std::optional<std::string> updatedAt = std::nullopt;
    std::optional<std::string> prUrl = std::nullopt;
    std::optional<std::string> watchState = std::nullopt;
};

// Every item gets kind "task", and insight.itemId copies the id. A watch is attached only when a
// watch state is given, with an empty second member.
DesktopItem item(const ItemSpec& spec) {
    DesktopItem made;
    made.id = spec.id;
    made.title = spec.title;
    made.status = spec.status;
    made.kind = "task";
    made.insight.itemId = spec.id;
    made.insight.updatedAt = spec.updatedAt;
    made.insight.prUrl = spec.prUrl;
    if (spec.watchState) {
        made.insight.watch = model::Insight::Watch{*spec.watchState, ""};
    }
    return made;
}

// The snapshot's readAt is one minute before start. A finished item without its own time takes
// that instant as its milestone time. Humans and agents both feed the milestones.
DesktopSnapshot snapshotOf(std::vector<ItemSpec> humans, std::vector<ItemSpec> agents = {},
                           std::string repository = root) {
    DesktopSnapshot snapshot;
    snapshot.readAt = "2024-05-01T11:59:00Z";
    snapshot.repo.root = std::move(repository);
    snapshot.repo.name = "project";
    for (const auto& spec : humans) {
        snapshot.humans.push_back(item(spec));
    }
    for (const auto& spec : agents) {
        snapshot.agents.push_back(item(spec));
    }
    return snapshot;
}

// Renders entries as (id, kind, title, at) tuples, used only in failure messages so that a
// mismatch shows both lists.
std::string describe(const std::vector<Entry>& entries) {
    std::string text;
    for (const auto& e : entries) {
        text += "\n  (" + e.id + ", " + e.kind + ", " + e.title + ", " + e.at + ")";
    }
    return text;
}

// The key is the fixed prefix followed by the lowercase hex SHA-256 of the path's bytes. The cases
// cover an ASCII path, one with a multi-byte character and an empty path.
TEST(SketchbookJournal, TheStorageKeyIsTheSHA256OfThePath) {
    struct Case {
        std::string path;
        std::string digest;
    };
    const std::vector<Case> cases{
        {"/Users/me/project", "8779b387e6b0f90a33ebde9693f1e59fd750ec3c2df5d78aed6505e3971f119e"},
        {"/home/me/caf\xC3\xA9",
         "cac2ab92b2a88b92478c34737b355893b73d1f544be3ab1e88a4695b9d17df77"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SketchbookJournal::storageKey(c.path), "Tessary.sketchbook." + c.digest);
    }
}

TEST(SketchbookJournal, SnapshotsBecomeMilestones) {
    const std::string pr = "https://github.com/me/project/pull/7";
    struct Case {
        std::string name;
        DesktopSnapshot snapshot;
        std::vector<Entry> expected;
    };
    // Status and watch state match "finished" or "merged" in any letter case. First-run takes the
    // earliest updatedAt across humans and agents, ties going to the lower id. A missing time
    // sorts ahead of every time. A pull request URL gives a delivery entry, plus a merged entry
    // when the status or watch state says merged. Only URLs that are "https" in lowercase and well
    // formed count.
    const std::vector<Case> cases{
        {"nothing finished", snapshotOf({{"a", "A", "running", "2024-05-01T10:00:00Z"}}), {}},
        {"the first finished item by time, then id",
         snapshotOf({{"b", "Later", "finished", "2024-05-01T10:00:00Z"}},
                    {{"a", "Earlier", "FINISHED", "2024-05-01T09:00:00Z"},
                     {"c", "Same time, later id", "Finished", "2024-05-01T09:00:00Z"}}),
         {{"first-run", "run", "Earlier", "2024-05-01T09:00:00Z"}}},
        {"an item without a time sorts first and takes the read time",
         snapshotOf({{"z", "Timeless", "finished", std::nullopt},
                     {"a", "Timed", "finished", "2024-05-01T09:00:00Z"}}),
         {{"first-run", "run", "Timeless", "2024-05-01T11:59:00Z"}}},
        {"merged at once",
         snapshotOf({{"a", "Fix", "open", "2024-05-01T09:00:00Z", pr, "Merged"}}),
         {{"delivery:" + pr, "delivery", "Fix", "2024-05-01T09:00:00Z"},
          {"merged:" + pr, "merged", "Fix", "2024-05-01T09:00:00Z"}}},
        {"merged by status",
         snapshotOf({{"a", "Fix", "MERGED", "2024-05-01T09:00:00Z", pr, "open"}}),
         {{"delivery:" + pr, "delivery", "Fix", "2024-05-01T09:00:00Z"},
          {"merged:" + pr, "merged", "Fix", "2024-05-01T09:00:00Z"}}},
        {"delivered only",
         snapshotOf({{"a", "Fix", "open", "2024-05-01T09:00:00Z", pr}}),
         {{"delivery:" + pr, "delivery", "Fix", "2024-05-01T09:00:00Z"}}},
        {"other schemes are ignored",
         snapshotOf({{"a", "Fix", "merged", "2024-05-01T09:00:00Z", "http://x/pull/1"},
                     {"b", "Fix", "merged", "2024-05-01T09:00:00Z", "HTTPS://x/pull/2"},
                     {"c", "Fix", "merged", "2024-05-01T09:00:00Z", "not a url"},
                     {"d", "Fix", "merged", "2024-05-01T09:00:00Z", "https://x/%zz"}}),
         {}},
        {"one pull request in two items makes one entry of each kind",
         snapshotOf({{"b", "Second", "open", "2024-05-01T10:00:00Z", pr, "merged"},
                     {"a", "First", "open", "2024-05-01T09:00:00Z", pr}}),
         {{"delivery:" + pr, "delivery", "First", "2024-05-01T09:00:00Z"},
          {"merged:" + pr, "merged", "Second", "2024-05-01T10:00:00Z"}}},
    };
    for (const auto& c : cases) {
        // With no defaults nothing is read or written, and with no held journal a fresh one is
        // made. Repository and name come from the snapshot's repo, and firstSeen comes from the
        // instant passed in.
        const auto journal = SketchbookJournal::observe(c.snapshot, nullptr, std::nullopt, start);
        EXPECT_EQ(journal.entries, c.expected)
            << c.name << ":" << describe(journal.entries) << "\nexpected" << describe(c.expected);
        // The repository stays the snapshot's root in every case, whether or not the snapshot
        // produced milestones.
        EXPECT_EQ(journal.repository, root);
        EXPECT_EQ(journal.name, "project");
        EXPECT_EQ(journal.firstSeen, "2024-05-01T12:00:00Z");
    }
}

// A new journal is written once even when it holds no entries. After that, observing without a
// change writes nothing.
TEST(SketchbookJournal, ANewJournalIsWrittenOnceAndOnlyChangesAreWrittenAfter) {
    MemoryDefaults defaults;
    const auto snapshot = snapshotOf({{"a", "A", "running", "2024-05-01T10:00:00Z"}});
    const auto first = SketchbookJournal::observe(snapshot, &defaults, std::nullopt, start);
    EXPECT_TRUE(first.entries.empty());
    // The first observe wrote once although it found no entries, so the new journal alone caused
    // the write.
    EXPECT_EQ(defaults.writeCount(), 1u);
    const auto stored = defaults.data(SketchbookJournal::storageKey(root));
    ASSERT_TRUE(stored);
    EXPECT_EQ(SketchbookJournal::decode(*stored), first);

    // The same snapshot again, from the held journal or from the stored one.
    EXPECT_EQ(SketchbookJournal::observe(snapshot, &defaults, first, start + 1h), first);
    // With no held journal, the stored one is read back. Its firstSeen stays start, not start +
    // 2h.
    EXPECT_EQ(SketchbookJournal::observe(snapshot, &defaults, std::nullopt, start + 2h), first);
    // Neither repeat observe wrote anything, because the snapshot brought no new milestone.
    EXPECT_EQ(defaults.writeCount(), 1u);

    const auto finished = snapshotOf({{"a", "A", "finished", "2024-05-01T13:00:00Z"}});
    // The item turning finished adds a first-run entry, which causes the second write. firstSeen
    // is carried over from the held journal.
    const auto second = SketchbookJournal::observe(finished, &defaults, first, start + 3h);
    EXPECT_EQ(second.entries.size(), 1u);
    EXPECT_EQ(second.firstSeen, first.firstSeen);
    EXPECT_EQ(defaults.writeCount(), 2u);
    EXPECT_EQ(SketchbookJournal::decode(*defaults.data(SketchbookJournal::storageKey(root))),
              second);
}

// The month entry is due once now minus firstSeen reaches 30 days. That is 2,592,000 s, and one
// second less is not enough.
TEST(SketchbookJournal, AMonthOfUseIsNotedOnceAfterThirtyDays) {
    const auto snapshot = snapshotOf({});
    const auto begun = SketchbookJournal::observe(snapshot, nullptr, std::nullopt, start);
    struct Case {
        std::chrono::seconds after;
        bool noted;
    };
    // The 30-day boundary is inclusive: exactly 30 days notes the month, while 30 days less one
    // second does not.
    const std::vector<Case> cases{
        {24h * 29, false},
        {24h * 30 - 1s, false},
        {24h * 30, true},
    };
    for (const auto& c : cases) {
        const auto journal = SketchbookJournal::observe(snapshot, nullptr, begun, start + c.after);
        // The entry's time is the observing instant, not firstSeen plus 30 days.
        const std::vector<Entry> expected =
            c.noted ? std::vector<Entry>{{"month", "month", "A month of making things",
                                          internetTime(start + c.after)}}
                    : std::vector<Entry>{};
        EXPECT_EQ(journal.entries, expected) << c.after.count() << describe(journal.entries);
    }
    const auto month = SketchbookJournal::observe(snapshot, nullptr, begun, start + 24h * 30);
    // Observing again at 90 days with the noted journal held keeps the same single entry and its
    // original time.
    const auto later = SketchbookJournal::observe(snapshot, nullptr, month, start + 24h * 90);
    EXPECT_EQ(later.entries, month.entries);

    auto unreadable = begun;
    // A firstSeen that is not in the internet time form gives no month entry at any age, and no
    // error.
    unreadable.firstSeen = "2024-05-01 12:00:00";
    EXPECT_TRUE(SketchbookJournal::observe(snapshot, nullptr, unreadable, start + 24h * 90)
                    .entries.empty());
}

// The one-off entries are dated 2000 and 2001, older than every delivery. They are kept anyway, so
// age alone does not decide what the cap removes.
TEST(SketchbookJournal, TheCapKeepsTheOneOffMilestonesAndTheLatestOthers) {
    SketchbookJournal full{root, "project", "2024-05-01T12:00:00Z", {}};
    full.entries.push_back({"first-run", "run", "First", "2000-01-01T00:00:00Z"});
    full.entries.push_back({"month", "month", "A month of making things", "2001-01-01T00:00:00Z"});
    std::vector<Entry> deliveries;
    // There are 68 deliveries, timed minute 00 to 67, on top of the 2 one-offs: 70 entries in all.
    for (int i = 0; i < 68; ++i) {
        char at[32];
        std::snprintf(at, sizeof at, "2024-01-01T00:%02d:00Z", i);
        deliveries.push_back(
            {"delivery:https://x/pull/" + std::to_string(i), "delivery", "PR", at});
    }
    full.entries.insert(full.entries.end(), deliveries.begin(), deliveries.end());

    const auto journal = SketchbookJournal::observe(snapshotOf({}), nullptr, full, start);
    std::vector<Entry> expected{full.entries[0], full.entries[1]};
    // The 2 one-offs plus the last 62 deliveries (minutes 06 to 67) make 64 entries. Those 62 are
    // both the latest by time and the last in order.
    expected.insert(expected.end(), deliveries.end() - 62, deliveries.end());
    EXPECT_EQ(journal.entries, expected) << describe(journal.entries);
}

// Titles are cut to 240 characters counted as whole perceived characters, and a title of exactly
// 240 stays as it is.
TEST(SketchbookJournal, LongTitlesAreCutAtWholeCharacters) {
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    };
    const std::string decomposedE = "e\xCC\x81";  // e + combining acute
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl
    struct Case {
        std::string title;
        std::string expected;
    };
    // Each decomposed e counts as one character, so 240 of them are kept with their accents. In
    // the last case the family sequence is the 240th character and is kept whole, while "tail" is
    // dropped.
    const std::vector<Case> cases{
        {repeated("x", 300), repeated("x", 240)},
        {repeated("x", 240), repeated("x", 240)},
        {repeated(decomposedE, 300), repeated(decomposedE, 240)},
        {repeated("x", 239) + family + "tail", repeated("x", 239) + family},
    };
    for (const auto& c : cases) {
        const auto journal = SketchbookJournal::observe(
            snapshotOf({{"a", c.title, "finished", "2024-05-01T09:00:00Z"}}), nullptr, std::nullopt,
            start);
        ASSERT_EQ(journal.entries.size(), 1u);
        EXPECT_EQ(journal.entries.front().title, c.expected);
    }
}

// The held journal belongs to root. Observing another repository's snapshot must not carry it
// over; the stored journal under that repository's own key is loaded instead.
TEST(SketchbookJournal, EachRepositoryReadsItsOwnStoredJournal) {
    MemoryDefaults defaults;
    const std::string other = "/Users/me/other";
    const SketchbookJournal stored{other,
                                   "other",
                                   "2023-01-01T00:00:00Z",
                                   {{"first-run", "run", "Old", "2023-01-02T00:00:00Z"}}};
    // The stored journal is encoded through encode, which this test expects to succeed.
    ASSERT_TRUE(defaults.setData(SketchbookJournal::storageKey(other), *stored.encode()));
    const auto current = SketchbookJournal::observe(snapshotOf({}), &defaults, std::nullopt, start);

    // The result has two entries: the stored first-run, then a month entry. The stored firstSeen
    // of 2023-01-01 is well past 30 days before start.
    auto switched =
        SketchbookJournal::observe(snapshotOf({}, {}, other), &defaults, current, start);
    // The stored journal is more than 30 days old by now: only the month entry is new.
    ASSERT_EQ(switched.entries.size(), 2u);
    EXPECT_EQ(switched.name, "other");
    EXPECT_EQ(switched.firstSeen, "2023-01-01T00:00:00Z");
    // The stored first-run survives, because the empty snapshot gives nothing to replace it with.
    EXPECT_EQ(switched.entries.front(), stored.entries.front());
}

// Data under the key that fails to decode does not stop observe. A fresh journal is made and
// written over the stored data.
TEST(SketchbookJournal, AStoredJournalThatDoesNotDecodeIsReplaced) {
    struct Case {
        std::string name;
        std::string stored;
    };
    // The cases are data that is not JSON, an entry without "at", a name that is a number, a
    // journal without entries, and well-formed data naming another repository. The last is refused
    // only because its repository differs from the key's path.
    const std::vector<Case> cases{
        {"not JSON", "{"},
        {"an entry lacks a member",
         R"({"repository":"/Users/me/project","name":"n","firstSeen":"2020-01-01T00:00:00Z",)"
         R"("entries":[{"id":"first-run","kind":"run","title":"t"}]})"},
        {"a member of the wrong type",
         R"({"repository":"/Users/me/project","name":1,"firstSeen":"x","entries":[]})"},
        {"entries missing", R"({"repository":"/Users/me/project","name":"n","firstSeen":"x"})"},
        {"another repository's journal under this key",
         R"({"repository":"/elsewhere","name":"n","firstSeen":"2020-01-01T00:00:00Z","entries":[]})"},
    };
    for (const auto& c : cases) {
        MemoryDefaults defaults;
        const auto key = SketchbookJournal::storageKey(root);
        ASSERT_TRUE(defaults.setData(key, platform::Bytes(c.stored.begin(), c.stored.end())));
        const auto journal =
            SketchbookJournal::observe(snapshotOf({}), &defaults, std::nullopt, start);
        // The result is a fresh journal: root, "project", start as firstSeen and no entries.
        EXPECT_EQ(journal, (SketchbookJournal{root, "project", "2024-05-01T12:00:00Z", {}}))
            << c.name;
        // The key now holds the fresh journal, so the bad data was overwritten rather than left in
        // place.
        EXPECT_EQ(SketchbookJournal::decode(*defaults.data(key)), journal) << c.name;
    }
}

// Two instances of the app on one folder share the settings file; each
// holds its own journal in memory and writes when it finds a milestone.
TEST(SketchbookJournal, TwoInstancesOnOneFolderKeepEachOthersMilestones) {
    // Two FileDefaults on one file stand in for two app instances. Each keeps writing through its
    // own object.
    testing::TestFolder folder;
    platform::FileDefaults first(folder / "defaults.json");
    platform::FileDefaults second(folder / "defaults.json");
    const auto pr = [](int n) { return "https://github.com/acme/app/pull/" + std::to_string(n); };
    // Each item carries a distinct pull request and no watch state, so it yields a delivery entry.
    // Only a "finished" status also counts towards first-run.
    const auto delivered = [&](const std::string& id, int n, std::string status, std::string at) {
        return ItemSpec{id, "Item " + id, std::move(status), std::move(at), pr(n)};
    };

    // The second instance began an hour before the first, and neither has
    // read the other's journal: both started on an empty file.
    const auto secondBegun =
        SketchbookJournal::observe(snapshotOf({}), nullptr, std::nullopt, start - 1h);
    // The first instance writes delivery pr(1) and a first-run for item a at 10:00.
    const auto firstHeld = SketchbookJournal::observe(
        snapshotOf({delivered("a", 1, "finished", "2024-05-01T10:00:00Z")}), &first, std::nullopt,
        start);
    // Its own first finished item came earlier than the first instance's.
    const auto secondHeld = SketchbookJournal::observe(
        snapshotOf({delivered("b", 2, "finished", "2024-05-01T09:00:00Z")}), &second, secondBegun,
        start + 1h);
    // The first instance adds delivery pr(3) from the running item c. Its write keeps the other
    // instance's entries already in the file.
    const auto firstAgain = SketchbookJournal::observe(
        snapshotOf({delivered("a", 1, "finished", "2024-05-01T10:00:00Z"),
                    delivered("c", 3, "running", "2024-05-01T11:00:00Z")}),
        &first, firstHeld, start + 2h);

    // The first-run entry is item b's at 09:00, not item a's at 10:00, so the earlier first-run
    // wins when the journals meet. The order is by time, and at the same time delivery comes
    // before first-run.
    const std::vector<Entry> expected{
        {"delivery:" + pr(2), "delivery", "Item b", "2024-05-01T09:00:00Z"},
        {"first-run", "run", "Item b", "2024-05-01T09:00:00Z"},
        {"delivery:" + pr(1), "delivery", "Item a", "2024-05-01T10:00:00Z"},
        {"delivery:" + pr(3), "delivery", "Item c", "2024-05-01T11:00:00Z"},
    };
    const auto stored = SketchbookJournal::decode(*platform::FileDefaults(folder / "defaults.json")
                                                       .data(SketchbookJournal::storageKey(root)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->entries, expected) << describe(stored->entries);
    // The second instance's firstSeen of start minus one hour beats start.
    EXPECT_EQ(stored->firstSeen, "2024-05-01T11:00:00Z") << "the earlier start wins";
    // Each instance goes on with what it wrote, the other's milestones included.
    EXPECT_EQ(firstAgain, *stored);
    // The second instance holds three entries: its delivery pr(2), first-run for item b, and
    // delivery pr(1) read from the file. pr(3) did not exist yet when it wrote.
    EXPECT_EQ(secondHeld.entries.size(), 3u) << describe(secondHeld.entries);
}

// The JSON form has the members repository, name, firstSeen and entries, and each entry has id,
// kind, title and at. The test checks this shape, the object round trip and the byte round trip.
TEST(SketchbookJournal, TheJSONFormHasTheNamedMembers) {
    const SketchbookJournal journal{root,
                                    "project",
                                    "2024-05-01T12:00:00Z",
                                    {{"first-run", "run", "T \"q\"", "2024-05-01T09:00:00Z"}}};
    const auto expected = boost::json::parse(
        R"({"repository":"/Users/me/project","name":"project","firstSeen":"2024-05-01T12:00:00Z",)"
        R"("entries":[{"id":"first-run","kind":"run","title":"T \"q\"","at":"2024-05-01T09:00:00Z"}]})");
    EXPECT_EQ(journal.toJSON(), expected);
    // fromJSON on the expected object rebuilds an equal journal, so the JSON object round trip
    // holds both ways.
    EXPECT_EQ(SketchbookJournal::fromJSON(expected), journal);
    const auto encoded = journal.encode();
    ASSERT_TRUE(encoded);
    // encode and decode round-trip, including the escaped double quotes in the title.
    EXPECT_EQ(SketchbookJournal::decode(*encoded), journal);

    auto broken = journal;
    // A title holding only this byte makes encode return nothing, so such a journal cannot be
    // turned into stored bytes.
    broken.entries.front().title = "\xC3";
    EXPECT_FALSE(broken.encode());
}

}  // namespace
}  // namespace tessary::integrations
