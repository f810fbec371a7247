#pragma once

// The app's commands: what the window's menu lists, under which action name,
// with which keyboard shortcut. One table, read by the menu and the shortcuts.

#include <array>
#include <string_view>

namespace tessary::shell {

enum class Command { settings, checkForUpdates, addFolder, showWindow, refresh, quit };

struct CommandEntry {
    Command command;
    std::string_view action;       // the application action, "app.<action>"
    std::string_view label;        // the menu item
    std::string_view accelerator;  // GTK's accelerator form; empty for none
    int section;                   // menu items are grouped by this number
};

inline constexpr std::array<CommandEntry, 6> commands{{
    {Command::settings, "settings", "Settings\u2026", "<Control>comma", 0},
    {Command::checkForUpdates, "check-for-updates", "Check for Updates\u2026", "", 0},
    {Command::addFolder, "add-folder", "Add Folder\u2026", "<Control>o", 1},
    {Command::showWindow, "show-window", "Show Tessary Window", "<Control>0", 1},
    {Command::refresh, "refresh", "Refresh", "<Control>r", 1},
    {Command::quit, "quit", "Quit", "<Control>q", 2},
}};

}  // namespace tessary::shell
