#pragma once

// The tray item: how many things wait on the user at a glance, and a short
// menu of them. The item exists only while the tray preference is on; it is
// refreshed when the controller is made, after each change of the store's
// snapshot and after each change of the preferences (on a later main-loop
// turn, so it reads the new values).
//
// The menu is built when a tray host says it is about to open: a header
// with the count, the first five waiting items (with their project's name
// when more than one project is in play), "Show Tessary", "Settings…" and
// "Quit Tessary", each of the last three with an access key (S, E, Q).
// Chosen entries run on a later main-loop turn, outside the tray host's call.
//
// Whether a tray host really shows the item goes to the preferences, whose
// rule keeps the taskbar entry while there is no tray item to reach the
// window from.
//
// On the Mac the item can be dragged out of the menu bar, which turns the
// preference off. Trays offer no such gesture, so the preference changes in
// the page's settings only. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Lifetime.h"
#include "core/Scheduler.h"
#include "core/UpdateCoalescer.h"
#include "model/DesktopSnapshot.h"
#include "platform/TrayItem.h"
#include "preferences/AppPreferences.h"
#include "shell/AppDelegate.h"
#include "shell/MenuBarMark.h"
#include "store/AppStore.h"

namespace tessary::shell {

class MenuBarController final : public MenuBarItem {
  public:
    struct Setup {
        store::AppStore& store;
        preferences::AppPreferences& preferences;
        // Opens the main window, shows the section when one is given and
        // brings the app to the front.
        AppDelegate::OpenSection open;
        // Runs the app's quit decision, the quit question included.
        std::function<void()> quit;
        core::Scheduler& scheduler;
        platform::TrayItemFactory makeItem;
        // The item's stable name: the application id.
        std::string id;
        // The face for the count (the bundle's IBM Plex Mono Medium).
        std::optional<std::filesystem::path> labelFont;
    };

    explicit MenuBarController(Setup setup);
    ~MenuBarController() override;
    MenuBarController(const MenuBarController&) = delete;
    MenuBarController& operator=(const MenuBarController&) = delete;

    // Shows, updates or removes the item.
    void refresh();
    // The menu's entries as they stand now.
    [[nodiscard]] std::vector<platform::TrayMenuEntry> menu();

    // The menu's actions.
    void showCard(const std::string& projectRoot);
    void showWindow();
    void showSettings();
    void quit();

    [[nodiscard]] bool hasItem() const { return item_ != nullptr; }

  private:
    [[nodiscard]] std::vector<model::DesktopSnapshot::WaitingItem> waiting() const;
    [[nodiscard]] bool rowsNameProjects(
        const std::vector<model::DesktopSnapshot::WaitingItem>& waiting) const;
    // An action for a menu entry: it runs on a later main-loop turn.
    [[nodiscard]] std::function<void()> later(std::function<void()> action);

    Setup setup_;
    MenuBarMark mark_;
    std::unique_ptr<platform::TrayItem> item_;
    core::UpdateCoalescer watching_;
    core::Lifetime lifetime_;
};

// The item's title and tooltip for `count` waiting items: "Tessary", then
// "Tessary, 1 needs you", "Tessary, 4 need you".
[[nodiscard]] std::string menuBarLabel(std::size_t count);

// The menu's header: "Nothing needs you", "1 needs you", "3 need you".
[[nodiscard]] std::string menuBarHeader(std::size_t count);

// The most user-perceived characters of a waiting item's menu entry, and of
// the project's name in it: a menu shows one line per entry, and both texts
// are the engine's.
inline constexpr std::size_t trayEntryLimit = 100;
inline constexpr std::size_t trayProjectLimit = 30;

// A waiting item's menu entry: its title, after its project's name in
// brackets when `named`; cut to trayEntryLimit.
enum class EntryNaming { titleOnly, withProject };
[[nodiscard]] std::string trayEntryText(const model::DesktopSnapshot::WaitingItem& item,
                                        EntryNaming naming);

}  // namespace tessary::shell
