/*
 * Builds and stores a per-repository journal of milestones. observe starts from a base journal
 * (the caller's previous one, else the one decoded from the defaults), walks the snapshot's items
 * in update order to add first-run, delivery and merged milestones, and adds a month milestone. It
 * then sorts and caps the list. When the result differs from the base and defaults are given, it
 * writes through updateData, merging with whatever another instance stored meanwhile. encode and
 * decode carry journals as JSON text in bytes.
 */
#include "integrations/SketchbookJournal.h"

#include <glib.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <tuple>

#include "integrations/GraphemeText.h"

namespace tessary::integrations {

namespace {

using Entry = SketchbookJournal::Entry;
using model::DesktopItem;

constexpr std::string_view firstRunID = "first-run";
constexpr std::string_view monthID = "month";
constexpr std::string_view monthTitle = "A month of making things";
// 2,592,000 seconds is 30 days of 86,400 seconds.
constexpr auto monthOfUse = std::chrono::seconds(2'592'000);

std::string lowercased(std::string_view text) {
    // Used so that statuses such as "Finished" or "MERGED" match their lower-case forms.
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

bool hasEntry(const std::vector<Entry>& entries, std::string_view id) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return entry.id == id; });
}

// A pull-request address counts only as a valid URL whose scheme is written
// exactly "https" (GUri lowers the scheme's case, so the text is checked).
bool isSecureWebAddress(const std::string& address) {
    if (address.find('\0') != std::string::npos || !address.starts_with("https:")) {
        return false;
    }
    // Only whether it parses matters; the parsed URI is dropped.
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) {
        return false;
    }
    g_uri_unref(uri);
    return true;
}

void sortByTimeThenID(std::vector<Entry>& entries) {
    // Orders by the `at` text, then id, comparing as strings; the stable sort keeps entries with
    // equal keys in their prior order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.at, a.id) < std::tie(b.at, b.id);
    });
}

// Keeps the one-off milestones and the latest of the others.
void capEntries(std::vector<Entry>& entries) {
    // Callers sort before calling, so the others run oldest first. With 70 entries, two of them
    // one-offs: room is 62, others is 68, and the 6 oldest others are dropped.
    if (entries.size() <= SketchbookJournal::entryLimit) {
        return;
    }
    std::vector<Entry> kept;
    std::vector<Entry> others;
    for (auto& entry : entries) {
        const bool oneOff = entry.id == firstRunID || entry.id == monthID;
        (oneOff ? kept : others).push_back(std::move(entry));
    }
    const std::size_t room = SketchbookJournal::entryLimit - kept.size();
    const std::size_t drop = others.size() > room ? others.size() - room : 0;
    kept.insert(kept.end(), std::make_move_iterator(others.begin() + static_cast<long>(drop)),
                std::make_move_iterator(others.end()));
    entries = std::move(kept);
    // Re-sorted because the one-offs were moved to the front.
    sortByTimeThenID(entries);
}

void noteMilestones(const DesktopItem& item, const std::string& at, std::vector<Entry>& entries) {
    // The title is cut to titleLimit clusters, and only when an entry is actually added.
    auto title = [&] { return firstGraphemes(item.title, SketchbookJournal::titleLimit); };
    const std::string status = lowercased(item.status);
    // The first-run entry comes from the earliest finished item in update order; its id blocks any
    // later one.
    if (status == "finished" && !hasEntry(entries, firstRunID)) {
        entries.push_back({std::string(firstRunID), "run", title(), at});
    }
    const auto& address = item.insight.prUrl;
    if (!address || !isSecureWebAddress(*address)) {
        return;
    }
    // The id carries the address, so each pull-request address gets one delivery entry and one
    // merged entry, and the two can coexist.
    const std::string delivery = "delivery:" + *address;
    if (!hasEntry(entries, delivery)) {
        entries.push_back({delivery, "delivery", title(), at});
    }
    const auto& watch = item.insight.watch;
    // Merged counts when either the watch state or the item's own status says so, in any case.
    const bool merged = (watch && lowercased(watch->state) == "merged") || status == "merged";
    const std::string mergedID = "merged:" + *address;
    if (merged && !hasEntry(entries, mergedID)) {
        entries.push_back({mergedID, "merged", title(), at});
    }
}

// A member of another type counts as missing.
std::optional<std::string> stringMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return std::string(member->get_string());
}

std::optional<Entry> entryFromJSON(const boost::json::value& json) {
    const auto* object = json.if_object();
    if (object == nullptr) {
        return std::nullopt;
    }
    auto id = stringMember(*object, "id");
    auto kind = stringMember(*object, "kind");
    auto title = stringMember(*object, "title");
    auto at = stringMember(*object, "at");
    // A missing field rejects the entry, and fromJSON then rejects the whole journal.
    if (!id || !kind || !title || !at) {
        return std::nullopt;
    }
    return Entry{std::move(*id), std::move(*kind), std::move(*title), std::move(*at)};
}

// The base journal: the one the store holds for this repository, else the
// stored one (whatever repository it names; a mismatch is sorted out later).
std::optional<SketchbookJournal> baseJournal(const std::string& root, const std::string& key,
                                             platform::Defaults* defaults,
                                             const std::optional<SketchbookJournal>& previous) {
    // previous is used only for the same root; otherwise the stored journal is read, and observe
    // starts afresh when its repository differs.
    if (previous && previous->repository == root) {
        return previous;
    }
    if (defaults == nullptr) {
        return std::nullopt;
    }
    const auto stored = defaults->data(key);
    if (!stored) {
        return std::nullopt;
    }
    return SketchbookJournal::decode(*stored);
}

// Whether `a` began before `b`. A start that reads as a time comes before
// one that does not; between two that do not, neither is earlier.
bool begunEarlier(const SketchbookJournal& a, const SketchbookJournal& b) {
    // For example, a readable time against unreadable text gives true; two unreadable starts give
    // false both ways, so the merge keeps the stored header.
    const auto aTime = parseInternetTime(a.firstSeen);
    const auto bTime = parseInternetTime(b.firstSeen);
    if (aTime && bTime) {
        return *aTime < *bTime;
    }
    return aTime.has_value() && !bTime.has_value();
}

// One repository's journal as two running instances each wrote it: every
// milestone of either, one per id, where the one seen first (the earlier
// `at`) wins; the journal begins when the earlier of the two began, under the
// name it began with. The stored version wins every tie.
SketchbookJournal mergedJournal(const SketchbookJournal& stored, const SketchbookJournal& ours) {
    // The header comes from ours only when it began strictly earlier. Entries start as the stored
    // ones; an id of ours is added when new, and replaces the stored entry only when its `at` text
    // is strictly less.
    SketchbookJournal merged = begunEarlier(ours, stored) ? ours : stored;
    merged.entries = stored.entries;
    for (const auto& entry : ours.entries) {
        const auto same = std::find_if(merged.entries.begin(), merged.entries.end(),
                                       [&](const Entry& held) { return held.id == entry.id; });
        if (same == merged.entries.end()) {
            merged.entries.push_back(entry);
        } else if (entry.at < same->at) {
            *same = entry;
        }
    }
    sortByTimeThenID(merged.entries);
    capEntries(merged.entries);
    return merged;
}

// Humans come before agents before sorting. An item without updatedAt sorts as the empty string,
// ahead of all dated ones.
std::vector<const DesktopItem*> itemsInTimeOrder(const model::DesktopSnapshot& snapshot) {
    std::vector<const DesktopItem*> items;
    for (const auto* list : {&snapshot.humans, &snapshot.agents}) {
        for (const auto& item : *list) {
            items.push_back(&item);
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const DesktopItem* a, const DesktopItem* b) {
        const std::string& aTime = a->insight.updatedAt ? *a->insight.updatedAt : std::string();
        const std::string& bTime = b->insight.updatedAt ? *b->insight.updatedAt : std::string();
        return std::tie(aTime, a->id) < std::tie(bTime, b->id);
    });
    return items;
}

}  // namespace

// The explicit size hashes every byte of the root, NULs included.
std::string SketchbookJournal::storageKey(std::string_view repositoryRoot) {
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(repositoryRoot.data()),
        repositoryRoot.size());
    std::string key = std::string(keyPrefix) + digest;
    g_free(digest);
    return key;
}

SketchbookJournal SketchbookJournal::observe(const model::DesktopSnapshot& snapshot,
                                             platform::Defaults* defaults,
                                             const std::optional<SketchbookJournal>& previous,
                                             Instant now) {
    const std::string& root = snapshot.repo.root;
    const std::string key = storageKey(root);
    const auto base = baseJournal(root, key, defaults, previous);
    const std::string nowText = internetTime(now);

    SketchbookJournal journal;
    if (base && base->repository == root) {
        journal = *base;
    } else {
        // A fresh journal takes the repository's current name and begins now.
        journal = SketchbookJournal{root, snapshot.repo.name, nowText, {}};
    }

    for (const DesktopItem* item : itemsInTimeOrder(snapshot)) {
        // An item without its own update time is dated by when the snapshot was read.
        const std::string& at =
            item->insight.updatedAt ? *item->insight.updatedAt : snapshot.readAt;
        noteMilestones(*item, at, journal.entries);
    }

    const auto firstSeen = parseInternetTime(journal.firstSeen);
    // Added only when firstSeen parses and at least 30 days have passed; it is dated now.
    if (firstSeen && now - *firstSeen >= monthOfUse && !hasEntry(journal.entries, monthID)) {
        journal.entries.push_back(
            {std::string(monthID), "month", std::string(monthTitle), nowText});
    }

    sortByTimeThenID(journal.entries);
    capEntries(journal.entries);

    // Nothing is written when the journal equals its base or there are no defaults. When the base
    // is `previous`, the store is not read even if it differs.
    if ((base && journal == *base) || defaults == nullptr) {
        return journal;
    }
    // Another instance on the same folder may have written the journal since
    // this one was read. Merging with what the file holds now, under the
    // settings file's lock, keeps both instances' milestones.
    SketchbookJournal result = journal;
    // The journal is a keepsake: if the settings cannot be saved, the store
    // still holds it for this run and the next change retries.
    (void)defaults->updateData(
        key, [&](const std::optional<platform::Bytes>& stored) -> std::optional<platform::Bytes> {
            // Missing, undecodable or other-repository data is overwritten with ours; result
            // records what was offered, so the caller gets what the store now holds.
            const auto theirs = stored ? decode(*stored) : std::nullopt;
            if (!theirs || theirs->repository != root) {
                result = journal;
                return journal.encode();
            }
            result = mergedJournal(*theirs, journal);
            if (result == *theirs) {
                // The merge adds nothing to what is stored, so no new bytes are offered.
                return std::nullopt;
            }
            return result.encode();
        });
    return result;
}

boost::json::value SketchbookJournal::toJSON() const {
    boost::json::array list;
    for (const auto& entry : entries) {
        list.push_back(boost::json::object{
            {"id", entry.id}, {"kind", entry.kind}, {"title", entry.title}, {"at", entry.at}});
    }
    return boost::json::object{{"repository", repository},
                               {"name", name},
                               {"firstSeen", firstSeen},
                               {"entries", std::move(list)}};
}

std::optional<SketchbookJournal> SketchbookJournal::fromJSON(const boost::json::value& json) {
    const auto* object = json.if_object();
    if (object == nullptr) {
        return std::nullopt;
    }
    auto repository = stringMember(*object, "repository");
    auto name = stringMember(*object, "name");
    auto firstSeen = stringMember(*object, "firstSeen");
    const auto* list = object->if_contains("entries");
    // Each required member must be present and of its type; other members are ignored.
    if (!repository || !name || !firstSeen || list == nullptr || !list->is_array()) {
        return std::nullopt;
    }
    SketchbookJournal journal{std::move(*repository), std::move(*name), std::move(*firstSeen), {}};
    for (const auto& element : list->get_array()) {
        auto entry = entryFromJSON(element);
        if (!entry) {
            // One bad entry rejects the whole journal rather than being skipped.
            return std::nullopt;
        }
        journal.entries.push_back(std::move(*entry));
    }
    return journal;
}

std::optional<platform::Bytes> SketchbookJournal::encode() const {
    const std::string text = boost::json::serialize(toJSON());
    // The serialized text is checked as a whole; journal text that is not valid UTF-8 yields no
    // bytes.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::nullopt;
    }
    return platform::Bytes(text.begin(), text.end());
}

std::optional<SketchbookJournal> SketchbookJournal::decode(const platform::Bytes& data) {
    boost::json::error_code error;
    // The error_code overload reports malformed bytes instead of throwing, and they give nothing.
    const boost::json::value json = boost::json::parse(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error);
    if (error) {
        return std::nullopt;
    }
    return fromJSON(json);
}

}  // namespace tessary::integrations
