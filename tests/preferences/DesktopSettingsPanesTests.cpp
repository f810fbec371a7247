// Which settings program opens a pane on which desktop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DesktopSettingsPanes.h"

namespace tessary {
namespace {

using platform::SettingsPane;

// Keeps only argv.front() of each candidate, in the order settingsProgramsFor returns them.
std::vector<std::string> firstPrograms(SettingsPane pane, const char* desktops) {
    std::vector<std::string> programs;
    for (const auto& program : platform::settingsProgramsFor(pane, desktops))
        programs.push_back(program.argv.front());
    return programs;
}

// The desktops string is colon-separated; "GNOMEISH" gets the same first program as an empty
// string, so a desktop name that merely starts with a known one does not match it.
TEST(DesktopSettingsPanesTest, TheCurrentDesktopsProgramsComeFirst) {
    struct Case {
        SettingsPane pane;
        const char* desktops;
        const char* first;
    };
    const Case cases[] = {
        {SettingsPane::notifications, "GNOME", "gnome-control-center"},
        {SettingsPane::notifications, "ubuntu:GNOME", "gnome-control-center"},
        {SettingsPane::notifications, "KDE", "systemsettings"},
        {SettingsPane::notifications, "XFCE", "xfce4-notifyd-config"},
        {SettingsPane::loginItems, "X-Cinnamon", "cinnamon-settings"},
        {SettingsPane::loginItems, "MATE", "mate-session-properties"},
        {SettingsPane::loginItems, "", "gnome-session-properties"},
        {SettingsPane::loginItems, "GNOMEISH", "gnome-session-properties"},
    };
    for (const auto& c : cases) {
        const auto programs = firstPrograms(c.pane, c.desktops);
        ASSERT_FALSE(programs.empty());
        EXPECT_EQ(programs.front(), c.first) << c.desktops;
    }
}

// The current desktop only reorders the candidates: KDE yields as many as no desktop at all, and
// every one is for the pane asked for.
TEST(DesktopSettingsPanesTest, EveryDesktopIsStillTriedAfterTheCurrentOne) {
    const auto kde = firstPrograms(SettingsPane::loginItems, "KDE");
    const auto none = firstPrograms(SettingsPane::loginItems, "");
    EXPECT_EQ(kde.size(), none.size());
    for (const auto& program : platform::settingsProgramsFor(SettingsPane::loginItems, "KDE"))
        EXPECT_EQ(program.pane, SettingsPane::loginItems);
}

}  // namespace
}  // namespace tessary
