// The standard update windows in GTK, under the test's display: what each
// step says, its buttons with their mnemonics and default, and the answer
// each button, Escape or the close button gives (once, on a later turn).

#include <atkmm/object.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <optional>

#include "platform/gtk/GtkUpdateWindows.h"

namespace tessary::platform {
namespace {

using updates::UpdateChoice;

// Runs at most 50 non-blocking main-loop turns, stopping early once nothing is pending, so a
// source that keeps requeuing work cannot hang the test; answers arrive on a later turn, so tests
// settle after each click or close before checking them.
void settle() {
    for (int turn = 0; turn < 50 && Gtk::Main::events_pending(); ++turn)
        Gtk::Main::iteration(false);
}

// The raw label, underscore included, and whether the button holds the default; the defaulted ==
// lets a whole row of buttons be compared with one EXPECT_EQ.
struct Button {
    std::string label;
    bool isDefault;
    bool operator==(const Button&) const = default;
};

// Keeps the order windows.buttons() gives and also checks that each label uses its underscore as a
// mnemonic rather than showing it as text.
std::vector<Button> buttonsOf(const GtkUpdateWindows& windows) {
    std::vector<Button> buttons;
    for (auto* button : windows.buttons()) {
        EXPECT_TRUE(button->get_use_underline()) << button->get_label() << " has a mnemonic";
        buttons.push_back({button->get_label(), button->has_default()});
    }
    return buttons;
}

// Matches the raw label, so callers pass "_Install Update", not "Install Update"; with no match it
// records a non-fatal failure and returns nullptr.
Gtk::Button* buttonLabelled(const GtkUpdateWindows& windows, const std::string& label) {
    for (auto* button : windows.buttons())
        if (button->get_label() == label)
            return button;
    ADD_FAILURE() << "no button " << label;
    return nullptr;
}

class GtkUpdateWindowsTest : public ::testing::Test {
  protected:
    // The function-local static builds Gtk::Main once for the whole process, before the first
    // fixture builds its GtkUpdateWindows, and keeps it alive across tests.
    static void SetUpTestSuite() { static Gtk::Main main; }

    // Fixed versions 2.0 and 1.0 give the message "Tessary 2.0 is now available — you have 1.0. "
    // that every case below expects.
    updates::AvailableUpdateView update(bool critical = false, bool informationOnly = false) {
        updates::AvailableUpdateView view;
        view.version = "2.0";
        view.runningVersion = "1.0";
        view.critical = critical;
        view.informationOnly = informationOnly;
        view.informationURL = "https://tessary.app/2.0";
        view.notes = "Faster start.\nFewer surprises.";
        return view;
    }

    GtkUpdateWindows windows{[] { return nullptr; }};
    std::vector<UpdateChoice> choices;
    // Appends each answer, so a second answer from the same window would show up as an extra
    // entry.
    updates::ChoiceReply record = [this](UpdateChoice choice) { choices.push_back(choice); };
};

TEST_F(GtkUpdateWindowsTest, AnUpdateIsAvailable) {
    struct Case {
        const char* name;
        bool critical;
        bool informationOnly;
        const char* heading;
        const char* ending;
        std::vector<Button> buttons;
    };
    // A critical update loses "Skip This Version", and an information-only one offers "Learn
    // More…" in place of "Install Update"; the last button is the default in each case.
    const Case cases[] = {
        {"ordinary",
         false,
         false,
         "A new version of Tessary is available",
         "Would you like to install it now?",
         {{"_Skip This Version", false}, {"Remind Me _Later", false}, {"_Install Update", true}}},
        {"critical",
         true,
         false,
         "An important update to Tessary is available",
         "Would you like to install it now?",
         {{"Remind Me _Later", false}, {"_Install Update", true}}},
        {"information only",
         false,
         true,
         "A new version of Tessary is available",
         "Read about it on the web.",
         {{"_Skip This Version", false}, {"Remind Me _Later", false}, {"_Learn More\u2026", true}}},
    };
    // The same windows object is reused, so each showAvailable replaces the window the previous
    // case showed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows.showAvailable(update(c.critical, c.informationOnly), record);
        settle();
        ASSERT_TRUE(windows.window()->get_visible());
        EXPECT_EQ(windows.window()->get_title(), "Software Update");
        EXPECT_EQ(windows.window()->get_accessible()->get_role(), Atk::ROLE_DIALOG)
            << "read out as a dialog when it appears";
        EXPECT_EQ(windows.heading(), c.heading);
        EXPECT_EQ(windows.message(),
                  std::string("Tessary 2.0 is now available \u2014 you have 1.0. ") + c.ending);
        EXPECT_EQ(buttonsOf(windows), c.buttons);
        EXPECT_EQ(windows.notes(), "Faster start.\nFewer surprises.");
    }

    // One answer per window, handed over after the click's own turn.
    windows.showAvailable(update(), record);
    // Two clicks in the same turn: only the first counts, and nothing is recorded until settle
    // runs.
    buttonLabelled(windows, "_Install Update")->clicked();
    buttonLabelled(windows, "_Skip This Version")->clicked();
    EXPECT_TRUE(choices.empty());
    settle();
    EXPECT_EQ(choices, std::vector{UpdateChoice::install});

    // The close button is "Remind Me Later".
    choices.clear();
    windows.showAvailable(update(), record);
    // Closing the window answers dismiss, the same answer as "Remind Me Later".
    windows.window()->close();
    settle();
    EXPECT_EQ(choices, std::vector{UpdateChoice::dismiss});
}

// A check the user asked for can be stopped while it waits on the server:
// by its Cancel, or by Escape or the close button.
TEST_F(GtkUpdateWindowsTest, CheckingCanBeCancelled) {
    int cancelled = 0;
    windows.showChecking([&] { ++cancelled; });
    settle();
    ASSERT_TRUE(windows.window()->get_visible());
    EXPECT_EQ(windows.heading(), "Checking for updates\u2026");
    EXPECT_EQ(buttonsOf(windows), (std::vector<Button>{{"_Cancel", true}}));
    // Asserted first because the lines after it dereference the bar.
    ASSERT_TRUE(windows.progressBar());
    EXPECT_EQ(windows.progressBar()->get_accessible()->get_name(), "Checking for updates\u2026");
    buttonLabelled(windows, "_Cancel")->clicked();
    settle();
    EXPECT_EQ(cancelled, 1);

    // A fresh callback on a new window, so the close below must raise the count from 1 to 2.
    windows.showChecking([&] { ++cancelled; });
    windows.window()->close();
    settle();
    EXPECT_EQ(cancelled, 2);
}

TEST_F(GtkUpdateWindowsTest, DownloadReadyUpToDateAndError) {
    int cancelled = 0;
    windows.showDownloading("2.0", [&] { ++cancelled; });
    // 1,000,000 of 2,000,000 bytes is shown as "1.0 MB of 2.0 MB", and 1,000,000 / 2,000,000 gives
    // the fraction 0.5.
    windows.showProgress(1'000'000, 2'000'000);
    settle();
    EXPECT_EQ(windows.heading(), "Downloading Tessary 2.0\u2026");
    EXPECT_EQ(windows.progressBar()->get_text(), "1.0 MB of 2.0 MB");
    EXPECT_DOUBLE_EQ(windows.progressBar()->get_fraction(), 0.5);
    EXPECT_EQ(windows.progressBar()->get_accessible()->get_name(), "Downloading Tessary 2.0\u2026");
    EXPECT_EQ(buttonsOf(windows), (std::vector<Button>{{"_Cancel", true}}));
    windows.window()->close();
    settle();
    EXPECT_EQ(cancelled, 1);

    // A working window has no buttons, and closing it leaves it shown.
    windows.showWorking("Checking the update\u2026");
    settle();
    EXPECT_TRUE(windows.buttons().empty());
    EXPECT_EQ(windows.progressBar()->get_accessible()->get_name(), "Checking the update\u2026");
    windows.window()->close();
    settle();
    EXPECT_TRUE(windows.window()->get_visible()) << "nothing to answer while it works";

    std::vector<bool> answers;
    windows.showReadyToInstall("2.0", [&](bool install) { answers.push_back(install); });
    settle();
    EXPECT_EQ(windows.heading(), "Ready to Install");
    EXPECT_EQ(buttonsOf(windows),
              (std::vector<Button>{{"_Later", false}, {"Install and _Relaunch", true}}));
    buttonLabelled(windows, "Install and _Relaunch")->clicked();
    settle();
    // The click above answered true; closing this second window answers false, giving {true,
    // false}.
    windows.showReadyToInstall("2.0", [&](bool install) { answers.push_back(install); });
    windows.window()->close();
    settle();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));

    int done = 0;
    windows.showUpToDate("1.0", [&] { ++done; });
    settle();
    EXPECT_EQ(windows.heading(), "You\u2019re up to date!");
    EXPECT_EQ(windows.message(), "Tessary 1.0 is the newest version available.");
    EXPECT_EQ(buttonsOf(windows), (std::vector<Button>{{"_OK", true}}));
    // The error replaces the up-to-date window before it is answered, so only the error's OK
    // raises done.
    windows.showError("The downloaded update is damaged.", [&] { ++done; });
    settle();
    EXPECT_EQ(windows.heading(), "Update Error");
    EXPECT_EQ(windows.message(), "The downloaded update is damaged.");
    buttonLabelled(windows, "_OK")->clicked();
    settle();
    EXPECT_EQ(done, 1) << "only the error's OK answered; the replaced window's did not";

    // Closing through the object hides the window, which close() on the window itself did not do
    // while it was working.
    windows.close();
    settle();
    EXPECT_FALSE(windows.window()->get_visible());
}

}  // namespace
}  // namespace tessary::platform
