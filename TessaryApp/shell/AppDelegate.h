#pragma once

// What the application does on the desktop's behalf: wires the long-lived
// objects together when the main window's content is first shown, brings the
// window back when the app is launched again, answers notification clicks,
// decides whether a quit may go ahead and stops the store on the way out.
//
// The rules here need no display; the GTK application hands in how to raise
// itself and how to ask before quitting. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Lifetime.h"
#include "integrations/AppUpdater.h"
#include "integrations/UsageTelemetry.h"
#include "model/WorkspaceSection.h"
#include "platform/Defaults.h"
#include "platform/NotificationService.h"
#include "preferences/AppPreferences.h"
#include "shell/QuitGuard.h"
#include "store/AppStore.h"

namespace tessary::shell {

// Why the app is asked to quit.
enum class QuitReason {
    request,        // the user asked (the Quit command, Ctrl+Q)
    sessionEnding,  // log-out, restart or shut-down
};

enum class QuitReply { now, cancel };

// The tray item's controller (MenuBarController), made once when the
// window's content is first shown.
class MenuBarItem {
  public:
    virtual ~MenuBarItem() = default;
};

class AppDelegate {
  public:
    // Opens the main window, shows a section (when given) and brings the app
    // to the front; what the tray item's menu runs.
    using OpenSection = std::function<void(std::optional<model::WorkspaceSection>)>;
    using MenuBarFactory = std::function<std::unique_ptr<MenuBarItem>(
        store::AppStore&, preferences::AppPreferences&, OpenSection)>;
    // Brings the app in front of others; a desktop's activation token (from
    // a notification click) is handed on when there is one.
    using Activate = std::function<void(const std::optional<std::string>& activationToken)>;

    struct Setup {
        platform::Defaults& defaults;
        QuitGuard::Ask askToQuit;
        Activate activate;
        MenuBarFactory makeMenuBar;
    };

    explicit AppDelegate(Setup setup);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Opens or raises the main window; set when the window is first shown.
    std::function<void()> openMainWindow;

    // The main window's content was shown (again): learn the store and the
    // updater, start the store, the telemetry switch (once for the process)
    // and the preferences, and make the tray item once.
    void contentShown(store::AppStore& store, integrations::AppUpdater& updater,
                      integrations::UsageTelemetry& telemetry,
                      preferences::AppPreferences& preferences);

    // The app was launched again while it runs.
    void reopen(bool hasVisibleWindows);

    // The user clicked one of the app's notifications: the window opens on
    // the work section, in the notification's project, with the announced
    // item selected.
    void notificationClicked(const platform::NotificationClick& click);

    // While the quit question is open, a further request to quit (the tray
    // menu's Quit chosen again) is answered with cancel: the open question
    // decides.
    [[nodiscard]] QuitReply shouldTerminate(QuitReason reason);
    // The app is about to end: the store stops, which ends the engine. Runs
    // its steps once, however often it is called.
    void willTerminate();

    [[nodiscard]] OpenSection openSection();
    [[nodiscard]] bool hasMenuBar() const { return menuBar_ != nullptr; }

  private:
    Setup setup_;
    // The app owns these for the life of the process; the delegate only
    // learns them once the window shows.
    store::AppStore* store_ = nullptr;
    integrations::AppUpdater* updater_ = nullptr;
    std::unique_ptr<MenuBarItem> menuBar_;
    bool terminated_ = false;
    bool asking_ = false;
    core::Lifetime lifetime_;
};

}  // namespace tessary::shell
