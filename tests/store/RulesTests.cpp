// The store's rules that need no engine: times, texts, paths, sizes, marks and
// what a snapshot says about setup, selection, wakes and generals.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/ActionText.h"
#include "store/Instants.h"
#include "store/PageMemory.h"
#include "store/SnapshotRules.h"
#include "store/StorePaths.h"

namespace tessary::store {
namespace {

using model::DesktopItem;
using model::DesktopSnapshot;

// Concatenates unit the given number of times; zero times gives an empty text.
std::string repeated(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t index = 0; index < times; ++index) {
        text += unit;
    }
    return text;
}

// A bare item, of kind "task" unless told otherwise and titled from its id, so the tests below
// vary only id and kind.
DesktopItem item(std::string id, std::string kind = "task") {
    DesktopItem made;
    made.id = std::move(id);
    made.kind = std::move(kind);
    made.title = "Title of " + made.id;
    return made;
}

TEST(SeenInstant, ReadsOnlyTheInternetForm) {
    struct Case {
        const char* text;
        bool readable;
    };
    // Going by the cases: upper-case T and Z, seconds required, an optional fraction of at least
    // one digit, a zone of Z or a signed hh:mm, a real calendar date and time from year 1 on, and
    // nothing after the zone.
    const std::vector<Case> cases = {
        {"2024-05-01T10:20:30Z", true},
        {"2024-05-01T10:20:30.123Z", true},
        {"2024-05-01T10:20:30.1+02:00", true},
        {"2024-05-01T10:20:30-05:30", true},
        {"2024-05-01T10:20:30", false},       // no zone
        {"2024-05-01 10:20:30Z", false},      // space for T
        {"2024-05-01t10:20:30Z", false},      // lower-case t
        {"2024-05-01T10:20:30z", false},      // lower-case zone
        {"2024-05-01T10:20Z", false},         // no seconds
        {"2024-05-01T10:20:30.Z", false},     // empty fraction
        {"2024-05-01T10:20:30+0200", false},  // zone without colon
        {"2024-05-01", false},                // date only
        {"2024-W18-3T10:20:30Z", false},      // week date
        {"20240501T102030Z", false},          // basic form
        {"2024-13-01T10:20:30Z", false},      // month 13
        {"2023-02-30T10:20:30Z", false},      // February 30
        {"2024-05-01T24:20:30Z", false},      // hour 24
        {"2024-05-01T23:59:60Z", false},      // leap second
        {"0000-05-01T10:20:30Z", false},      // year 0
        {"2024-05-01T10:20:30Z ", false},     // trailing space
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seenInstant(c.text).has_value(), c.readable) << c.text;
    }
}

TEST(SeenInstant, HonoursZonesAndFractions) {
    const auto utc = seenInstant("2024-05-01T10:00:00Z");
    const auto shifted = seenInstant("2024-05-01T12:00:00+02:00");
    const auto fraction = seenInstant("2024-05-01T10:00:00.250Z");
    ASSERT_TRUE(utc && shifted && fraction);
    // 12:00 at +02:00 is 10:00 UTC, so the two are the same instant.
    EXPECT_EQ(*utc, *shifted);
    EXPECT_EQ(*fraction - *utc, std::chrono::milliseconds(250));
    // A longer fraction is read to the microsecond, the most an instant holds.
    const auto fine = seenInstant("2024-05-01T10:00:00.123456789012345678901234567890Z");
    ASSERT_TRUE(fine);
    EXPECT_EQ(*fine - *utc, std::chrono::microseconds(123456));
    // 1714557600 is 1714521600 for midnight on 2024-05-01 UTC plus 36000 seconds for 10:00.
    EXPECT_EQ(utc->time_since_epoch(), std::chrono::seconds(1714557600));
}

TEST(ActionText, TrimsAndValidates) {
    struct Case {
        std::string text;
        std::string trimmed;
        bool valid;
    };
    // Trimming removes Unicode white space at both ends; validity needs a non-empty trimmed text
    // of at most 24000 bytes counted before trimming, so one space before 24000 letters makes
    // 24001 bytes and fails, though it trims to 24000.
    const std::vector<Case> cases = {
        {"  hello world \n", "hello world", true},
        {"\t\r\n ", "", false},
        {"\u00a0\u2028x\u3000", "x", true},  // no-break space, line separator, ideographic space
        {"a\u200bb", "a\u200bb", true},      // a zero-width space is a format character, kept
        {"", "", false},
        {std::string(24000, 'a'), std::string(24000, 'a'), true},
        {std::string(24001, 'a'), std::string(24001, 'a'), false},
        {" " + std::string(23999, 'a'), std::string(23999, 'a'), true},
        {" " + std::string(24000, 'a'), std::string(24000, 'a'), false},  // bytes count untrimmed
    };
    for (const auto& c : cases) {
        // Messages show only the first 20 bytes, since some cases are 24000 long.
        EXPECT_EQ(trimmedActionText(c.text), c.trimmed) << c.text.substr(0, 20);
        EXPECT_EQ(validActionText(c.text), c.valid) << c.text.substr(0, 20);
    }
    // The length argument keeps the embedded NUL; a text holding a NUL byte is not valid.
    EXPECT_FALSE(validActionText(std::string("a\0b", 3)));
}

TEST(StandardizedPath, CleansWithoutTouchingTheDisk) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Paths are cleaned as text against the base "/base": relative ones are joined to it, "." and
    // empty give the base itself, ".." drops one component and stops at the root, and a trailing
    // slash goes; "../up" becomes "/base/../up", then "/up".
    const std::vector<Case> cases = {
        {"/work/repo", "/work/repo"},
        {"/work/repo/", "/work/repo"},
        {"/work//repo/./", "/work/repo"},
        {"/work/repo/../repo", "/work/repo"},
        {"/work/other/../repo/x/..", "/work/repo"},
        {"/../..", "/"},
        {"relative/dir", "/base/relative/dir"},
        {"../up", "/up"},
        {".", "/base"},
        {"", "/base"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standardizedPath(c.path, "/base"), c.expected) << c.path;
    }
}

class TessaryHomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in pattern in place and returns null on failure, and the ASSERT
        // then ends the test before root_ is used.
        char pattern[] = "/tmp/tessary-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    // Each test gets a fresh root of its own, removed with all it holds.
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(TessaryHomeTest, PrefersAnAbsoluteTessaryHomeAndMakesIt) {
    const auto given = root_ / "given" / "deep";
    // The second argument is the user's home, the base for the fallback; an absolute TESSARY_HOME
    // is taken instead, and both missing levels of it are made.
    const auto home = tessaryHome({{"TESSARY_HOME", given.string()}}, (root_ / "user").string());
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, given.string());
    EXPECT_TRUE(std::filesystem::is_directory(given));
}

TEST_F(TessaryHomeTest, FallsBackToDotTessaryForRelativeOrEmptyValues) {
    for (const char* value : {"relative/home", ""}) {
        // Either value gives the home's .tessary folder, here root_/.tessary.
        const auto home = tessaryHome({{"TESSARY_HOME", value}}, root_.string());
        ASSERT_TRUE(home) << value;
        EXPECT_EQ(*home, (root_ / ".tessary").string()) << value;
    }
}

TEST_F(TessaryHomeTest, ResolvesSymbolicLinks) {
    std::filesystem::create_directory(root_ / "real");
    std::filesystem::create_directory_symlink(root_ / "real", root_ / "link");
    // The result is the canonical real folder, not the link's path.
    const auto home = tessaryHome({{"TESSARY_HOME", (root_ / "link").string()}}, "/nowhere");
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, std::filesystem::canonical(root_ / "real").string());
}

TEST_F(TessaryHomeTest, IsAbsentWhenTheFolderCannotBeMade) {
    const auto file = root_ / "file";
    // A regular file stands where a folder would go, so neither a folder below it nor the file
    // itself can serve as the home.
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_FALSE(tessaryHome({{"TESSARY_HOME", (file / "below").string()}}, "/nowhere"));
    EXPECT_FALSE(tessaryHome({{"TESSARY_HOME", file.string()}}, "/nowhere"));
}

TEST(WorkspaceSize, AcceptsTwoKeysAndTheClosedRange) {
    struct Case {
        const char* key;
        double value;
        bool valid;
    };
    // Only "binary" and "human" are keys; 0.2 and 0.8 are accepted as ends, 0.19 and 0.85 fall
    // outside, and infinity and NaN are rejected.
    const std::vector<Case> cases = {
        {"binary", 0.2, true},
        {"human", 0.8, true},
        {"human", 0.5, true},
        {"binary", 0.19, false},
        {"binary", 0.85, false},
        {"binary", std::numeric_limits<double>::infinity(), false},
        {"binary", std::numeric_limits<double>::quiet_NaN(), false},
        {"other", 0.5, false},
        {"", 0.5, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validWorkspaceSize(c.key, c.value), c.valid) << c.key << " " << c.value;
    }
}

std::string dayOf(int day) {
    char text[32];
    // The day is zero-padded, so 5 gives "2024-01-05T00:00:00Z"; 32 bytes hold the 20 characters
    // and the NUL.
    std::snprintf(text, sizeof text, "2024-01-%02dT00:00:00Z", day);
    return text;
}

TEST(MarkedLogsSeen, MovesOnlyForward) {
    // One repository marked at midnight on January 10; a new mark moves it only when readable and
    // strictly later as an instant.
    const std::map<std::string, std::string> held = {{"/repo", "2024-01-10T00:00:00Z"}};
    struct Case {
        const char* seenAt;
        bool changes;
    };
    // 01:00 at +02:00 is 2024-01-09T23:00Z, an hour before the held mark, so it changes nothing
    // even though its text sorts later.
    const std::vector<Case> cases = {
        {"2024-01-11T00:00:00Z", true},       {"2024-01-10T00:00:00.001Z", true},
        {"2024-01-10T00:00:00Z", false},       // the same time
        {"2024-01-10T01:00:00+02:00", false},  // earlier, in another zone
        {"2024-01-09T00:00:00Z", false},      {"yesterday", false},
    };
    for (const auto& c : cases) {
        // The result is the whole new map when the mark moves, and nothing otherwise.
        const auto marked = markedLogsSeen(held, c.seenAt, "/repo");
        EXPECT_EQ(marked.has_value(), c.changes) << c.seenAt;
        if (marked) {
            EXPECT_EQ(marked->at("/repo"), c.seenAt);
        }
    }
    // An unreadable held mark is replaced by any readable one.
    const auto overUnreadable =
        markedLogsSeen({{"/repo", "garbled"}}, "2000-01-01T00:00:00Z", "/repo");
    ASSERT_TRUE(overUnreadable);
    EXPECT_EQ(overUnreadable->at("/repo"), "2000-01-01T00:00:00Z");
}

TEST(MarkedLogsSeen, DropsTheOldestPastTheCap) {
    std::map<std::string, std::string> held;
    for (int i = 0; i < 64; ++i) {
        // i % 28 + 2 spreads the 64 marks over January 2 to 29, so /r0, /r28 and /r56 share the
        // earliest day.
        held["/r" + std::to_string(i)] = dayOf(2 + i % 28);
    }
    held["/r5"] = "2023-12-01T00:00:00Z";  // the oldest readable mark
    // Marking a 65th repository on January 30 goes past the cap of 64 and drops only the single
    // oldest, /r5.
    auto marked = markedLogsSeen(held, dayOf(30), "/new");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->size(), 64u);
    EXPECT_FALSE(marked->contains("/r5"));
    EXPECT_TRUE(marked->contains("/new"));

    // An unreadable mark counts as the distant past and goes first.
    held["/r5"] = "not a time";
    marked = markedLogsSeen(held, dayOf(30), "/new");
    ASSERT_TRUE(marked);
    EXPECT_FALSE(marked->contains("/r5"));
    // /r0 holds the earliest readable day, yet stays, because only the unreadable /r5 is dropped.
    EXPECT_TRUE(marked->contains("/r0"));
}

TEST(MarkedLogsSeen, NeverDropsTheRepositoryJustMarked) {
    std::map<std::string, std::string> held;
    for (int i = 0; i < 64; ++i) {
        held["/r" + std::to_string(i)] = "2025-01-01T00:00:00Z";
    }
    // The new mark is the oldest of all, yet it stays; the map keeps one extra.
    const auto marked = markedLogsSeen(held, "2020-01-01T00:00:00Z", "/new");
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->contains("/new"));
    EXPECT_EQ(marked->size(), 65u);
}

TEST(SetupComplete, NeedsAGeneralOrTheAllProjectsView) {
    struct Case {
        const char* name;
        std::vector<DesktopItem> agents;
        std::optional<std::string> scope;
        bool complete;
    };
    // Complete with an agent whose id starts with "general:" and whose kind is "general", both at
    // once, or with the scope "all"; no agents or another scope leave setup incomplete.
    const std::vector<Case> cases = {
        {"no agents", {}, std::nullopt, false},
        {"a general", {item("general:ada", "general")}, std::nullopt, true},
        {"general kind, other id", {item("ada", "general")}, std::nullopt, false},
        {"general id, other kind", {item("general:ada", "task")}, std::nullopt, false},
        {"all projects", {}, std::string("all"), true},
        {"other scope", {}, std::string("project"), false},
    };
    for (const auto& c : cases) {
        DesktopSnapshot snapshot;
        snapshot.agents = c.agents;
        snapshot.scope = c.scope;
        EXPECT_EQ(setupComplete(snapshot), c.complete) << c.name;
    }
}

TEST(WindowTitle, NamesTheRepositoryOrAllProjects) {
    struct Case {
        bool hasSnapshot;
        std::optional<std::string> scope;
        std::string repoName;
        std::string expected;
    };
    // A family joined by zero-width joiners and a letter with a combining
    // accent are one character each; "Tessary — " is ten.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string accented = "e\u0301";
    // The name keeps up to 90 characters; 91 or more become 89 and an ellipsis, 90 in all, and
    // names of over a megabyte are still cut by characters. "No folder", an empty name or no
    // snapshot give the bare app name, and any scope but "all" shows the repository name.
    const std::vector<Case> cases = {
        {false, std::nullopt, "", "Tessary"},
        {true, std::nullopt, "web", "Tessary \u2014 web"},
        {true, std::nullopt, repeated("x", 90), "Tessary \u2014 " + repeated("x", 90)},
        {true, std::nullopt, repeated("x", 91), "Tessary \u2014 " + repeated("x", 89) + "\u2026"},
        {true, std::nullopt, repeated(family, 1 << 16),
         "Tessary \u2014 " + repeated(family, 89) + "\u2026"},
        {true, std::nullopt, repeated(accented, 3 << 20),
         "Tessary \u2014 " + repeated(accented, 89) + "\u2026"},
        {true, std::string("all"), "web", "Tessary \u2014 All Projects"},
        {true, std::nullopt, "No folder", "Tessary"},
        {true, std::nullopt, "", "Tessary"},
        {true, std::string("one"), "web", "Tessary \u2014 web"},
    };
    for (const auto& c : cases) {
        std::optional<DesktopSnapshot> snapshot;
        if (c.hasSnapshot) {
            snapshot.emplace();
            snapshot->scope = c.scope;
            snapshot->repo.name = c.repoName;
        }
        // The title starts with the app name given as the first argument.
        EXPECT_EQ(windowTitle("Tessary", snapshot), c.expected) << c.repoName.substr(0, 40);
    }
}

TEST(SelectionAfter, KeepsOrFallsBack) {
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        std::vector<std::string> humans;
        std::vector<std::string> agents;
        std::optional<std::string> expected;
    };
    // A selection still among the humans or agents is kept; otherwise, or with none, the first
    // agent is chosen, then the first human, then nothing.
    const std::vector<Case> cases = {
        {"kept in humans", "h2", {"h1", "h2"}, {"a1"}, "h2"},
        {"kept in agents", "a2", {"h1"}, {"a1", "a2"}, "a2"},
        {"gone: first agent", "x", {"h1"}, {"a1", "a2"}, "a1"},
        {"gone, no agents: first human", "x", {"h1", "h2"}, {}, "h1"},
        {"nothing left", "x", {}, {}, std::nullopt},
        {"none selected", std::nullopt, {"h1"}, {"a1"}, "a1"},
    };
    for (const auto& c : cases) {
        DesktopSnapshot snapshot;
        for (const auto& id : c.humans)
            snapshot.humans.push_back(item(id));
        for (const auto& id : c.agents)
            snapshot.agents.push_back(item(id));
        EXPECT_EQ(selectionAfter(c.selected, snapshot), c.expected) << c.name;
    }
}

TEST(NextWake, TakesTheFirstNotDone) {
    DesktopSnapshot snapshot;
    // With no wakes list at all there is no next wake.
    EXPECT_FALSE(nextWake(snapshot, {}));
    snapshot.wakes.emplace();
    for (const char* id : {"w1", "w2", "w3"}) {
        model::DesktopAction wake;
        wake.id = id;
        snapshot.wakes->push_back(wake);
    }
    // Wakes are taken in list order, skipping each id in the done set; once all are done, or with
    // no snapshot, there is none.
    EXPECT_EQ(nextWake(snapshot, {})->id, "w1");
    EXPECT_EQ(nextWake(snapshot, {"w1"})->id, "w2");
    EXPECT_EQ(nextWake(snapshot, {"w1", "w2"})->id, "w3");
    EXPECT_FALSE(nextWake(snapshot, {"w1", "w2", "w3"}));
    EXPECT_FALSE(nextWake(std::nullopt, {}));
}

DesktopItem generalWithPage(std::string id, std::string path, bool updated) {
    DesktopItem general = item(std::move(id), "general");
    // Only whether the second member is set depends on updated; the third is always empty.
    general.page = model::GeneralPage{
        std::move(path), updated ? std::optional<std::string>("2024-01-01") : std::nullopt,
        std::nullopt};
    return general;
}

TEST(GeneralNamed, AnswersToTheExactNameOrNameAt) {
    struct Case {
        const char* id;
        const char* kind;
        bool answers;
    };
    // The id must be "general:" and the name, alone or followed by "@" and more, with the kind
    // "general"; "general:adam", "general:ad" and "general:ada-2" name someone else and do not
    // answer.
    const std::vector<Case> cases = {
        {"general:ada", "general", true},    {"general:ada@project", "general", true},
        {"general:ada-2", "general", false}, {"general:adam", "general", false},
        {"general:ad", "general", false},    {"general:ada", "task", false},
        {"ada", "general", false},
    };
    for (const auto& c : cases) {
        DesktopSnapshot snapshot;
        snapshot.agents.push_back(item(c.id, c.kind));
        EXPECT_EQ(generalNamed(snapshot, "ada") != nullptr, c.answers) << c.id;
    }
    // The first that answers wins.
    DesktopSnapshot two;
    two.agents = {item("general:ada@one", "general"), item("general:ada", "general")};
    // Both agents answer to "ada"; the one earlier in the list is returned.
    EXPECT_EQ(generalNamed(two, "ada")->id, "general:ada@one");
}

TEST(GeneralPagePath, NeedsAnUpdatedAbsolutePageFile) {
    struct Case {
        std::string path;
        bool updated;
        bool has;
    };
    using namespace std::string_literals;
    // A page path needs the updated mark and an absolute path ending in a file named exactly
    // page.html.
    const std::vector<Case> cases = {
        {"/work/.tessary/ada/page.html", true, true},
        {"/work/.tessary/ada/page.html", false, false},
        {"work/ada/page.html", true, false},
        {"/work/ada/index.html", true, false},
        {"/work/ada/page.html.bak", true, false},
        {"/work/ada/mypage.html", true, false},
        // A folder named page.html is no page file, however it is written.
        {"/work/ada/page.html/", true, false},
        {"/work/ada/page.html//", true, false},
        {"/work/ada/page.html/.", true, false},
        {"/work/ada/page.html/./", true, false},
        // The system would open the path up to the NUL byte, not this one.
        {"/work/ada\0/page.html"s, true, false},
        {"/work/ada/page.html\0"s, true, false},
    };
    for (const auto& c : cases) {
        std::optional<DesktopSnapshot> snapshot(std::in_place);
        snapshot->agents.push_back(generalWithPage("general:ada", c.path, c.updated));
        EXPECT_EQ(generalPagePath(snapshot, "ada").has_value(), c.has) << c.path;
    }
    // Without a snapshot there is no page path.
    EXPECT_FALSE(generalPagePath(std::nullopt, "ada"));
}

TEST(GeneralDoctrinePath, ReadsTheRecordsDoctrinePath) {
    struct Case {
        const char* record;
        std::optional<std::string> expected;
    };
    // Only a string at doctrine.path that is absolute and ends in a file named exactly agent.md,
    // case included, is read; a number, a plain string for doctrine, a missing key or a record
    // that is not an object give nothing.
    const std::vector<Case> cases = {
        {R"({"doctrine":{"path":"/w/ada/agent.md"}})", "/w/ada/agent.md"},
        {R"({"doctrine":{"path":"w/ada/agent.md"}})", std::nullopt},
        {R"({"doctrine":{"path":"/w/ada/AGENT.md"}})", std::nullopt},
        {R"({"doctrine":{"path":"/w/ada/agent.md/"}})", std::nullopt},
        {R"({"doctrine":{"path":"/w/ada\u0000/agent.md"}})", std::nullopt},
        {R"({"doctrine":{"path":7}})", std::nullopt},
        {R"({"doctrine":"/w/ada/agent.md"})", std::nullopt},
        {R"({"other":1})", std::nullopt},
        {R"(["doctrine"])", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<DesktopSnapshot> snapshot(std::in_place);
        DesktopItem general = item("general:ada", "general");
        general.record = model::JSONValue(boost::json::parse(c.record));
        snapshot->agents.push_back(general);
        EXPECT_EQ(generalDoctrinePath(snapshot, "ada"), c.expected) << c.record;
    }
}

}  // namespace
}  // namespace tessary::store
