/*
 * Validates page memories before they are kept: pane sizes by key and range, and logs-seen marks,
 * which only move later in time and are trimmed to maxLogsSeenEntries.
 */
#include "store/PageMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "store/Instants.h"

namespace tessary::store {

// Only the keys binary and human are kept, as fractions from 0.2 to 0.8 inclusive; NaN and
// infinities fail isfinite, so 0.5 passes and 0.9 does not.
bool validWorkspaceSize(std::string_view key, double value) {
    constexpr std::array<std::string_view, 2> keys{"binary", "human"};
    return std::find(keys.begin(), keys.end(), key) != keys.end() && std::isfinite(value) &&
           value >= 0.2 && value <= 0.8;
}

std::optional<std::map<std::string, std::string>> markedLogsSeen(
    const std::map<std::string, std::string>& logsSeen, const std::string& seenAt,
    const std::string& repository) {
    const std::optional<Instant> seen = seenInstant(seenAt);
    if (!seen) {
        return std::nullopt;
    }
    if (const auto held = logsSeen.find(repository); held != logsSeen.end()) {
        // An existing mark at the same or a later time wins; nullopt tells the caller there is
        // nothing to store.
        if (const auto heldAt = seenInstant(held->second); heldAt && *heldAt >= *seen) {
            return std::nullopt;
        }
    }
    std::map<std::string, std::string> marked = logsSeen;
    marked[repository] = seenAt;
    if (marked.size() <= maxLogsSeenEntries) {
        return marked;
    }

    // Oldest first; a mark that no longer reads as a time counts as the
    // distant past. The sort is stable, so equal times keep key order.
    struct Entry {
        const std::string* key;
        Instant at;
    };
    std::vector<Entry> entries;
    entries.reserve(marked.size());
    for (const auto& [key, value] : marked) {
        entries.push_back({&key, seenInstant(value).value_or(Instant::min())});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.at < b.at; });
    const std::size_t excess = marked.size() - maxLogsSeenEntries;
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < excess; ++i) {
        // The repository just marked is never dropped, so the map may keep one entry above the
        // limit when its mark is among the oldest.
        if (*entries[i].key != repository) {
            dropped.push_back(*entries[i].key);
        }
    }
    for (const auto& key : dropped) {
        marked.erase(key);
    }
    return marked;
}

}  // namespace tessary::store
