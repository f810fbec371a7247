#pragma once

// The words and numbers that announce needs-you items: the notification title
// and the launcher badge's label.

#include <cstddef>
#include <optional>
#include <string>

#include "model/DesktopSnapshot.h"

namespace tessary::preferences {

// At most this many notifications go out for one snapshot; the rest are only
// remembered.
inline constexpr std::size_t maxNotificationsPerSnapshot = 3;

// "Needs you", or "Needs you · " and the item's project name when more than
// one project is open, so the user can tell which one asks.
[[nodiscard]] std::string needsYouTitle(const model::DesktopSnapshot& snapshot,
                                        const model::DesktopSnapshot::WaitingItem& item);

// No label for nothing waiting, the count below 100, and "99+" from 100 on.
[[nodiscard]] std::optional<std::string> badgeLabel(std::size_t waitingCount);

}  // namespace tessary::preferences
