#pragma once

// Opens the settings program of the desktop the user runs. Each pane has a
// list of settings programs, one per desktop; programs of the desktops named
// in XDG_CURRENT_DESKTOP are tried first, then the others, and the first one
// installed is started.

#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemSettings.h"

namespace tessary::platform {

struct SettingsProgram {
    SettingsPane pane;
    // As XDG_CURRENT_DESKTOP names it ("GNOME", "KDE", "XFCE", ...).
    std::string_view desktop;
    std::vector<std::string> argv;
};

class DesktopSettingsPanes final : public SystemSettings {
  public:
    void open(SettingsPane pane) override;
};

// The programs for `pane`, those of `currentDesktops` (a colon-separated
// XDG_CURRENT_DESKTOP value) first, each group in table order.
[[nodiscard]] std::vector<SettingsProgram> settingsProgramsFor(SettingsPane pane,
                                                               std::string_view currentDesktops);

}  // namespace tessary::platform
