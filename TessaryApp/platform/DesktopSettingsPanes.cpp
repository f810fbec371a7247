/*
 * Opens the desktop's notification or autostart settings. A fixed table maps each pane and desktop
 * name to a settings command. Commands for the desktops named in XDG_CURRENT_DESKTOP are tried
 * first, and the first one found on PATH that spawns ends the search.
 */
#include "platform/DesktopSettingsPanes.h"

#include <glib.h>

#include <algorithm>
#include <ranges>

#include "platform/DetachedSpawn.h"

namespace tessary::platform {

namespace {

const std::vector<SettingsProgram>& settingsPrograms() {
    // Both KDE program names are listed; whichever one is on PATH gets used.
    static const std::vector<SettingsProgram> table{
        {SettingsPane::notifications, "GNOME", {"gnome-control-center", "notifications"}},
        {SettingsPane::notifications, "KDE", {"systemsettings", "kcm_notifications"}},
        {SettingsPane::notifications, "KDE", {"systemsettings5", "kcm_notifications"}},
        {SettingsPane::notifications, "XFCE", {"xfce4-notifyd-config"}},
        {SettingsPane::notifications, "X-Cinnamon", {"cinnamon-settings", "notifications"}},
        {SettingsPane::notifications, "MATE", {"mate-notification-properties"}},
        {SettingsPane::loginItems, "GNOME", {"gnome-session-properties"}},
        {SettingsPane::loginItems, "KDE", {"systemsettings", "kcm_autostart"}},
        {SettingsPane::loginItems, "KDE", {"systemsettings5", "kcm_autostart"}},
        {SettingsPane::loginItems, "XFCE", {"xfce4-session-settings"}},
        {SettingsPane::loginItems, "X-Cinnamon", {"cinnamon-settings", "startup"}},
        {SettingsPane::loginItems, "MATE", {"mate-session-properties"}},
    };
    return table;
}

// XDG_CURRENT_DESKTOP is a colon-separated list, and only whole parts match: "ubuntu:GNOME" names
// GNOME but not KDE.
bool names(std::string_view currentDesktops, std::string_view desktop) {
    for (const auto part : std::views::split(currentDesktops, ':'))
        if (std::string_view(part.begin(), part.end()) == desktop)
            return true;
    return false;
}

}  // namespace

std::vector<SettingsProgram> settingsProgramsFor(SettingsPane pane,
                                                 std::string_view currentDesktops) {
    std::vector<SettingsProgram> programs;
    for (const auto& program : settingsPrograms())
        if (program.pane == pane)
            programs.push_back(program);
    // Matching programs move to the front, each group keeping table order, and the rest stay as
    // fallbacks. With KDE, notifications tries the two KDE commands first, then GNOME, XFCE,
    // Cinnamon and MATE.
    std::stable_partition(programs.begin(), programs.end(), [&](const SettingsProgram& program) {
        return names(currentDesktops, program.desktop);
    });
    return programs;
}

void DesktopSettingsPanes::open(SettingsPane pane) {
    const char* current = g_getenv("XDG_CURRENT_DESKTOP");
    for (auto program : settingsProgramsFor(pane, current ? current : "")) {
        char* found = g_find_program_in_path(program.argv.front().c_str());
        if (!found)
            continue;
        // The full path found on PATH is what runs. When no command is found or none spawns,
        // nothing opens and nothing is reported.
        program.argv.front() = found;
        g_free(found);
        if (spawnDetached(program.argv))
            return;
    }
}

}  // namespace tessary::platform
