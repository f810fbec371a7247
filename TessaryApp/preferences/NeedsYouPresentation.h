#pragma once

// The words that announce needs-you items: the notification's title and body.

#include <cstddef>
#include <optional>
#include <string>

#include "model/DesktopSnapshot.h"

namespace tessary::preferences {

// At most this many notifications go out for one snapshot; the rest are only
// remembered.
inline constexpr std::size_t maxNotificationsPerSnapshot = 3;

// What a notification can show, in user-perceived characters: servers show a
// line of title and a few lines of body, and a whole item title of megabytes
// would only cost the bus and the server. Longer texts are cut with "…".
inline constexpr std::size_t notificationTitleLimit = 100;
inline constexpr std::size_t notificationBodyLimit = 300;

// "Needs you", or "Needs you · " and the item's project name when more than
// one project is open, so the user can tell which one asks; cut to
// notificationTitleLimit.
[[nodiscard]] std::string needsYouTitle(const model::DesktopSnapshot& snapshot,
                                        const model::DesktopSnapshot::WaitingItem& item);

// The item's title, cut to notificationBodyLimit.
[[nodiscard]] std::string needsYouBody(const model::DesktopSnapshot::WaitingItem& item);

}  // namespace tessary::preferences
