#pragma once

// The preferences' keys in the user defaults and how they are read at
// start-up. A value of the wrong type reads as if it were absent, and nothing
// is rewritten while reading.

#include "platform/AppearanceService.h"
#include "platform/Defaults.h"

namespace tessary::preferences {

namespace keys {
inline constexpr const char* appearance = "Tessary.appearance";
inline constexpr const char* notifications = "Tessary.notifications";
inline constexpr const char* dock = "Tessary.dock";
inline constexpr const char* menuBar = "Tessary.menuBar";
// Whether a portable bundle has offered its menu entry once, whatever the answer.
inline constexpr const char* menuEntryOffered = "Tessary.menuEntryOffered";
}  // namespace keys

struct StoredPreferences {
    platform::Appearance appearance = platform::Appearance::system;
    bool notifications = false;
    bool showInDock = true;

    bool operator==(const StoredPreferences&) const = default;
};

// The stored values, with the rule that the Dock icon (the task-bar entry)
// and the menu-bar item are never both hidden: a hidden Dock icon is shown
// again when the menu-bar item is off too.
[[nodiscard]] StoredPreferences readStoredPreferences(const platform::Defaults& defaults);

// The menu-bar item's setting: its Bool, or true when absent or not a Bool.
[[nodiscard]] bool readShowInMenuBar(const platform::Defaults& defaults);

}  // namespace tessary::preferences
