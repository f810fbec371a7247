#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::store {

// The pane sizes the page may keep: the two pane keys, each a finite fraction
// of the window from 0.2 to 0.8 inclusive.
[[nodiscard]] bool validWorkspaceSize(std::string_view key, double value);

// How many repositories keep a logs-seen mark.
inline constexpr std::size_t maxLogsSeenEntries = 64;

// The logs-seen map after marking `repository` as seen at `seenAt`, or nothing
// when the mark changes nothing: an unreadable time, or one not later than the
// mark held. Past the cap the oldest marks go (unreadable ones first), but
// never the repository just marked.
[[nodiscard]] std::optional<std::map<std::string, std::string>> markedLogsSeen(
    const std::map<std::string, std::string>& logsSeen, const std::string& seenAt,
    const std::string& repository);

}  // namespace tessary::store
