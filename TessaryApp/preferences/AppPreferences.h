#pragma once

// The app's own settings on this computer: appearance, launch at login,
// needs-you notifications, the task-bar entry (the "Dock icon"), the tray
// item (the "menu-bar item") and, for a portable bundle, its menu entry.
// A portable bundle offers its menu entry once, at the first start that finds
// none: the settings remember the offer as soon as it is shown, and it stays
// on the page for that run until the user answers it either way. They live in the user
// defaults under "Tessary." keys, are applied to the running app through the desktop seams, and on
// each new workspace snapshot drive the needs-you notifications and the launcher badge.
//
// An instance made with SystemAccess::none only reads and writes its keys: it
// never touches a seam, so previews and tests of other parts can hold one
// without side effects.
//
// Observers connect to `willChange`, which fires just before any published
// value changes. Everything runs on the main thread.

#include <sigc++/sigc++.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Generation.h"
#include "core/Lifetime.h"
#include "core/Observable.h"
#include "core/Scheduler.h"
#include "model/DesktopSnapshot.h"
#include "platform/AppearanceService.h"
#include "platform/ApplicationFocus.h"
#include "platform/Defaults.h"
#include "platform/LauncherBadge.h"
#include "platform/LoginItemService.h"
#include "platform/MenuEntryService.h"
#include "platform/NotificationService.h"
#include "platform/SystemSettings.h"
#include "platform/TaskbarPresence.h"
#include "preferences/NeedsYouLedger.h"
#include "preferences/StoredPreferences.h"

namespace tessary::preferences {

// The parts of the desktop the preferences act on.
struct DesktopSeams {
    platform::AppearanceService& appearance;
    platform::TaskbarPresence& taskbar;
    platform::LoginItemService& loginItem;
    platform::NotificationService& notifications;
    platform::ApplicationFocus& focus;
    platform::LauncherBadge& badge;
    platform::SystemSettings& settings;
    platform::MenuEntryService& menuEntry;
};

enum class SystemAccess { live, none };

class AppPreferences {
  public:
    using Appearance = platform::Appearance;
    using LoginItem = platform::LoginItem;
    using MenuEntry = platform::MenuEntry;
    using Snapshot = std::optional<model::DesktopSnapshot>;

    AppPreferences(platform::Defaults& defaults, core::Scheduler& scheduler, DesktopSeams seams,
                   SystemAccess access);
    ~AppPreferences();
    AppPreferences(const AppPreferences&) = delete;
    AppPreferences& operator=(const AppPreferences&) = delete;

    // Fires just before any published value changes, the menu-bar setting
    // included.
    sigc::signal<void()> willChange;

    [[nodiscard]] Appearance appearance() const { return *appearance_; }
    [[nodiscard]] LoginItem launchAtLogin() const { return *launchAtLogin_; }
    [[nodiscard]] MenuEntry menuEntry() const { return *menuEntry_; }
    // Whether the page offers the menu entry now.
    [[nodiscard]] bool menuEntryOffered() const { return *menuEntryOffer_; }
    [[nodiscard]] bool notifications() const { return *notifications_; }
    [[nodiscard]] bool notificationsBlocked() const { return *notificationsBlocked_; }
    [[nodiscard]] bool showInDock() const { return *showInDock_; }
    // Whether a tray host shows the app's tray item now.
    [[nodiscard]] bool trayItemShown() const { return *trayItemShown_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return *error_; }
    [[nodiscard]] bool live() const { return access_ == SystemAccess::live; }
    [[nodiscard]] const NeedsYouLedger& ledger() const { return ledger_; }

    // Read from the defaults each time.
    [[nodiscard]] bool showInMenuBar() const;
    void setShowInMenuBar(bool show);

    // The tray item reports whether a tray host shows it. Until one does,
    // the item counts as hidden in the rule that keeps the taskbar entry and
    // the tray item from both being hidden: the taskbar entry stays, and the
    // user's choice to hide it applies once the tray item is really there.
    void setTrayItemShown(bool shown);
    // Whether hiding the taskbar entry can work on this desktop (it cannot
    // on Wayland, which has no way to ask for it).
    [[nodiscard]] bool canHideTaskbarEntry() const;

    void setAppearance(Appearance appearance);
    void setShowInDock(bool show);
    void setLaunchAtLogin(bool on);
    // Adds or removes the menu entry; either answers the offer.
    void setMenuEntry(bool on);
    // The user declined the offer; Settings still has the switch.
    void dismissMenuEntryOffer();
    void setNotifications(bool on);
    void openNotificationSettings();
    void openLoginItemSettings();

    // Applies the settings, reads back what the desktop decided, and follows
    // the store's snapshot, replacing any earlier subscription. May run
    // again; does nothing without system access. `store` is the AppStore (or
    // anything with its snapshot() and snapshotDidChange()); the subscription
    // ends when it goes away. Every snapshot published is handled once, in
    // order: one still waiting for the main loop when start() runs again is
    // handled too, and the snapshot held now is not handled a second time
    // when the store is the one already followed.
    template <class Store>
    void start(Store& store) {
        start(store.snapshotDidChange(), store.snapshot());
    }
    // The same, given the signal that hands over each published snapshot and
    // the snapshot held now.
    void start(sigc::signal<void(const Snapshot&)>& snapshotPublished, const Snapshot& current);

    // Announces the snapshot's newly waiting items (at most three), unless
    // notifications are off or blocked or the user is in the app.
    void notify(const model::DesktopSnapshot* snapshot);
    // Shows the number of waiting items on the launcher icon, uncapped. No
    // snapshot (the engine has not answered yet, or is being reconnected)
    // leaves the count shown as it is: the waiting items are still there.
    void badge(const model::DesktopSnapshot* snapshot);

  private:
    AppPreferences(platform::Defaults& defaults, core::Scheduler& scheduler, DesktopSeams seams,
                   SystemAccess access, const StoredPreferences& stored);

    template <class T>
    void assign(core::Observable<T>& field, T value) {
        if (field.get() != value)
            field.set(std::move(value));
    }
    // Whether the user is brought back to the app after the taskbar entry
    // is hidden: yes when the user changed a setting, not when a tray host
    // came or went.
    enum class Raise { yes, no };
    void applyDock(Raise raise = Raise::yes);
    // The tray item is on and a tray host shows it.
    [[nodiscard]] bool trayItemUp() const;
    void readLoginItem();
    void readMenuEntry();
    void answerMenuEntryOffer();
    void write(const char* key, bool value);
    void answerNotifications(core::Generation asked, platform::NotificationAvailability answer);

    platform::Defaults& defaults_;
    core::Scheduler& scheduler_;
    DesktopSeams seams_;
    SystemAccess access_;

    core::Observable<Appearance> appearance_;
    core::Observable<LoginItem> launchAtLogin_;
    core::Observable<MenuEntry> menuEntry_;
    core::Observable<bool> menuEntryOffer_;
    core::Observable<bool> notifications_;
    core::Observable<bool> notificationsBlocked_;
    core::Observable<bool> showInDock_;
    core::Observable<bool> trayItemShown_;
    core::Observable<std::optional<std::string>> error_;

    // The taskbar entry as the user last chose it, by the rule above; what
    // shows may differ while no tray host shows the tray item.
    bool dockChoice_;
    NeedsYouLedger ledger_;
    sigc::connection watched_;
    // The signal watched_ is connected to, while it is.
    const void* watchedSignal_ = nullptr;
    // Renewed by every change of the notifications switch, so an answer to an
    // earlier request cannot undo a later one.
    core::Generation notificationRequest_;
    core::Lifetime lifetime_;
};

}  // namespace tessary::preferences
