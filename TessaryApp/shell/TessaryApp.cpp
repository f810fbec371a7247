#include "shell/TessaryApp.h"

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <glib.h>
#include <glibmm/main.h>
#include <malloc.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <map>

#include "bridge/Argument.h"
#include "bridge/FolderCheck.h"
#include "core/BundleInfo.h"
#include "core/GLibScheduler.h"
#include "core/Log.h"
#include "core/UpdateCoalescer.h"
#include "integrations/AppUpdater.h"
#include "integrations/UsageTelemetry.h"
#include "platform/AutostartEntry.h"
#include "platform/ColorSchemePortal.h"
#include "platform/DesktopSettingsPanes.h"
#include "platform/FileDefaults.h"
#include "platform/FolderPresence.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/GioDesktopServices.h"
#include "platform/GioHandles.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UnityLauncherEntry.h"
#include "platform/UserMenuEntry.h"
#include "platform/WebSandboxProbe.h"
#include "platform/gtk/GtkAppearance.h"
#include "platform/gtk/GtkFolderChooser.h"
#include "platform/gtk/GtkTaskbarPresence.h"
#include "platform/gtk/GtkUpdateWindows.h"
#include "preferences/AppPreferences.h"
#include "shell/BundleLocation.h"
#include "shell/CommandLine.h"
#include "shell/Fonts.h"
#include "shell/LaunchMode.h"
#include "shell/MainWindow.h"
#include "shell/MenuBarController.h"
#include "shell/QuitDialog.h"
#include "shell/SessionEnd.h"
#include "shell/StallWatch.h"
#include "shell/UpdateFailureAlert.h"
#include "store/AppStore.h"
#include "updates/Relaunch.h"
#include "web/AppIntentTargets.h"
#include "web/AppWorkspaceState.h"

extern char** environ;

namespace tessary::shell {

namespace {

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            values.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return values;
}

platform::gio::Ref<GDBusConnection> sessionBus() {
    // Without a session bus the seams that need it stay quiet.
    return platform::gio::Ref<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

// WebKitGTK's DMABUF renderer leaves the window blank on some GPU drivers.
// TESSARY_DISABLE_DMABUF=1 turns it off; WebKit reads its own variable when
// its first web view starts, so this must run before anything of WebKit does.
// Remove once WebKitGTK no longer needs the switch on the drivers in use.
void applyRendererSwitch() {
    const char* disable = g_getenv("TESSARY_DISABLE_DMABUF");
    if (disable && std::string(disable) == "1")
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// The page is drawn in software unless TESSARY_HARDWARE_ACCELERATION=always
// asks WebKit to composite it with OpenGL, which a machine with a real GPU
// may prefer; the measurements behind the default are in scripts/measure.sh
// --scroll and the web view's header.
web::HardwareAcceleration hardwareAcceleration() {
    const char* chosen = g_getenv("TESSARY_HARDWARE_ACCELERATION");
    if (chosen && std::string(chosen) == "always")
        return web::HardwareAcceleration::always;
    return web::HardwareAcceleration::never;
}

Glib::RefPtr<Gio::Menu> commandMenu() {
    auto menu = Gio::Menu::create();
    std::map<int, Glib::RefPtr<Gio::Menu>> sections;
    for (const auto& entry : commands) {
        auto& section = sections[entry.section];
        if (!section) {
            section = Gio::Menu::create();
            menu->append_section(section);
        }
        section->append(std::string(entry.label), "app." + std::string(entry.action));
    }
    return menu;
}

// The new app may start only once this one gave up its name on the bus;
// otherwise it would find this one and hand its launch over to it. The
// application also asks the bus to release the name as its run ends, but
// does not wait for the answer; this call on the same connection returns
// only once the bus has handled both.
void releaseApplicationName(GDBusConnection* bus) {
    if (!bus)
        return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", TessaryApp::applicationID), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
}

std::vector<std::string> environmentList() {
    std::vector<std::string> values;
    for (char** entry = environ; entry && *entry; ++entry)
        values.emplace_back(*entry);
    return values;
}

// How an installation's supervisor starts the new version: the failure of a
// version that did not start is kept for the version that runs then.
updates::RelaunchOptions relaunchOptions(platform::FileDefaults& defaults) {
    return {.startTimeout = std::chrono::seconds(60),
            .recordRollback = [&defaults](const std::string& version) {
                (void)defaults.setString(updates::UpdaterKeys::rolledBack, version);
            }};
}

// Whether another instance holds the application's name on the bus.
bool applicationRuns(GDBusConnection* bus) {
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", TessaryApp::applicationID), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The token the desktop gave this launch for raising a window (Wayland's
// activation token, or X11's startup notification id); empty for none.
std::string launchActivationToken() {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* token = g_getenv(variable); token && *token)
            return token;
    return {};
}

// Starts the installed update, or puts the previous version back when it
// does not start. A supervisor process of its own does it, from this app's
// program, so that ending this process cannot leave the new version
// unwatched; only when it cannot start does this process do it itself.
void finishInstall(updates::RelaunchPlan plan) {
    if (updates::handOverInstall(plan, "/proc/self/exe"))
        return;
    platform::FileDefaults defaults(platform::FileDefaults::standardPath());
    (void)updates::completeInstall(std::move(plan), relaunchOptions(defaults));
}

// Why the web view's sandbox is off, for the settings; nothing while it is on.
web::SandboxOff sandboxOff(const Status& sandbox) {
    if (sandbox)
        return std::nullopt;
    return sandbox.error();
}

}  // namespace

// Everything the app makes once, in the order it is made; destroyed in the
// opposite order, so the window goes before the objects it shows and the
// store (which ends the engine) goes after everything that uses it.
struct TessaryApp::Parts {
    explicit Parts(TessaryApp& app, const std::vector<std::string>& arguments)
        : resources(bundle.resources()),
          info(core::BundleInfo::load(bundle.directory)),
          bus(sessionBus()),
          defaults(platform::FileDefaults::standardPath()),
          folderChooser([this]() -> Gtk::Window* { return window.get(); }),
          colorScheme(bus.get()),
          appearance(colorScheme),
          autostart(platform::AutostartEntry::forCurrentUser()),
          menuEntry(platform::UserMenuEntry::forCurrentUser(bundle.directory)),
          notifications(bus.get()),
          badge(bus.get()),
          store(store::AppStoreContext{
              .scheduler = scheduler,
              .desktop = desktop,
              .folderChooser = folderChooser,
              .defaults = &defaults,
              .remember = store::RememberRepository::yes,
              .arguments = arguments,
              .environment = processEnvironment(),
              .bundleDisplayName = info.string("CFBundleDisplayName"),
          }),
          updateWindows([this]() -> Gtk::Window* { return window.get(); }),
          updateClient(updates::TrustAnchors::system(), "Tessary/" + info.version()),
          updater(updates::HostBundle{bundle.directory, info}, scheduler,
                  integrations::AppUpdater::standardFramework(updates::UpdaterEnvironment{
                      .scheduler = scheduler,
                      .defaults = defaults,
                      .client = updateClient,
                      .arguments = std::vector<std::string>(
                          arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()),
                      .relaunch =
                          [&app](updates::RelaunchPlan plan) {
                              app.installAndRelaunch(std::move(plan));
                          },
                  }),
                  &updateWindows,
                  [this, &app](const std::string& message) {
                      // Shown once start-up has returned; by then the app
                      // may be on its way out, and the alert would hold it.
                      if (!app.quitting_)
                          updateFailure.show(window.get(), message);
                  }),
          telemetry(scheduler, integrations::bundledEngine(bundle.directory)),
          preferences(defaults, scheduler,
                      preferences::DesktopSeams{appearance, taskbar, autostart, notifications,
                                                focus, badge, settingsPanes, menuEntry},
                      preferences::SystemAccess::live),
          targets(store, preferences, updater, telemetry, scheduler),
          webSandbox(probedSandbox(app.webSandboxProbe_)),
          delegate(AppDelegate::Setup{
              defaults,
              [this](const QuitGuard::Warning& warning) {
                  return quitQuestion.ask(window.get(), warning);
              },
              [&app](const std::optional<std::string>& token) { app.raise(token); },
              [this, &app](store::AppStore& store, preferences::AppPreferences& preferences,
                           AppDelegate::OpenSection open) -> std::unique_ptr<MenuBarItem> {
                  return std::make_unique<MenuBarController>(MenuBarController::Setup{
                      store, preferences, std::move(open),
                      [&app] { app.quit(QuitReason::request); }, scheduler,
                      platform::StatusNotifierItem::factory(), applicationID,
                      resources ? std::optional(bundledFace(*resources, mediumFace))
                                : std::nullopt});
              },
          }),
          commandState(scheduler, [this] { updateCommandState(); }),
          folderPresence(bus.get(),
                         [&app](const std::optional<std::string>& token) { app.showFor(token); }),
          folderFollower(scheduler, [this] { folderPresence.follow(store.repository()); }) {
        folderFollower.observe(store.willChange);
    }

    void updateCommandState() {
        if (checkForUpdates)
            checkForUpdates->set_enabled(updater.canCheckForUpdates());
    }

    core::GLibScheduler scheduler;
    std::unique_ptr<StallWatch> stallWatch = StallWatch::fromEnvironment();
    BundleLocation bundle = BundleLocation::current();
    std::optional<std::filesystem::path> resources;
    core::BundleInfo info;
    platform::gio::Ref<GDBusConnection> bus;
    platform::FileDefaults defaults;
    platform::GioDesktopServices desktop;
    platform::GtkFolderChooser folderChooser;
    platform::ColorSchemePortal colorScheme;
    platform::GtkAppearance appearance;
    platform::GtkTaskbarPresence taskbar;
    platform::AutostartEntry autostart;
    platform::UserMenuEntry menuEntry;
    platform::FreedesktopNotifications notifications;
    platform::FocusFlag focus;
    platform::UnityLauncherEntry badge;
    platform::DesktopSettingsPanes settingsPanes;
    store::AppStore store;
    platform::GtkUpdateWindows updateWindows;
    updates::HttpsClient updateClient;
    integrations::AppUpdater updater;
    integrations::UsageTelemetry telemetry;
    preferences::AppPreferences preferences;
    web::AppIntentTargets targets;
    // Whether the web view's sandbox can start here, found once; where it
    // cannot, the page runs without it and the log says why, once.
    Status webSandbox;

    static Status probedSandbox(std::future<Status>& started) {
        auto probed = started.valid() ? started.get() : platform::probeWebSandbox();
        if (!probed)
            log::warning(
                "workspace page: WebKit's sandbox cannot start on this system, so the "
                "page runs without it: " +
                probed.error());
        return probed;
    }
    web::WorkspaceDocument document{store,       updater, telemetry,
                                    preferences, info,    sandboxOff(webSandbox)};
    AppDelegate delegate;
    Glib::RefPtr<Gio::SimpleAction> checkForUpdates;
    core::UpdateCoalescer commandState;
    platform::FolderPresence folderPresence;
    core::UpdateCoalescer folderFollower;
    std::unique_ptr<MainWindow> window;
    QuitQuestion quitQuestion;
    UpdateFailureAlert updateFailure;
    std::unique_ptr<SessionEndWatch> sessionEnd;
};

int TessaryApp::main(int argc, char** argv) {
    log::useStandardError();
    log::startupStep("main");
    std::vector<std::string> arguments(argv, argv + argc);
    // The supervisor of an installation is this program started by the app
    // that quit to install; it does nothing else.
    if (argc > 1) {
        platform::FileDefaults defaults(platform::FileDefaults::standardPath());
        if (const auto status =
                updates::superviseInstall({arguments.begin() + 1, arguments.end()},
                                          environmentList(), relaunchOptions(defaults)))
            return *status;
    }
    const BundleLocation bundle = BundleLocation::current();
    if (const auto status = answerCommandLine(arguments, bundle.directory, std::cout, std::cerr))
        return *status;
    // Taken first, before anything could start a child process that would
    // inherit it.
    auto started = updates::StartupAnnouncement::fromEnvironment();
    // An installation that ended before its new version showed it starts
    // (its supervisor was killed, the power cut) is finished by this start,
    // which then supervises the new version or puts the previous one back.
    {
        platform::FileDefaults defaults(platform::FileDefaults::standardPath());
        if (updates::resumeInterruptedInstall(
                bundle.directory,
                {arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()},
                environmentList(), relaunchOptions(defaults)))
            return 0;
    }
    // A folder no instance could open is refused here, before any window or
    // a running instance is asked.
    const auto folder = bridge::argument(arguments, "--repo");
    if (folder) {
        if (const auto problem = bridge::folderProblem(*folder)) {
            std::cerr << "tessary-desktop: " << *problem << "\n";
            return 1;
        }
    }
    // A folder that an instance has open already is shown there: one
    // window and one engine for a folder. The automation mode drives a
    // process of its own and is never handed over.
    // Whether WebKit's sandbox can start takes a child process and tens of
    // milliseconds; it is found beside the bus calls and GTK's start instead
    // of after them. An instance that hands its launch over waits for it at
    // its end, which is as short.
    auto sandboxProbe = std::async(std::launch::async, [] { return platform::probeWebSandbox(); });
    const auto bus = sessionBus();
    if (folder && !automationRequested(arguments) &&
        platform::presentFolderElsewhere(bus.get(), *folder, launchActivationToken())) {
        // Shown by the instance that has the folder open: this version
        // started, as for any other hand-over.
        started.announce(
            core::BundleInfo::load(bundle.directory).string("CFBundleVersion").value_or(""));
        return 0;
    }
    applyRendererSwitch();
    // Window managers and docks match the window to the desktop file by this
    // name (the X11 window class; Wayland uses the application id).
    g_set_prgname(applicationID);

    // The instance is chosen before an application is made: one that was
    // registered and then dropped for an independent one would leave GLib
    // complaining that it never unregistered. Registering starts the app
    // when it is the first instance, so the app's handlers are connected
    // before it.
    const bool independent =
        instanceMode(arguments, applicationRuns(bus.get())) == InstanceMode::independent;
    log::startupStep("instance chosen");
    auto application = Gtk::Application::create(
        applicationID, independent ? Gio::APPLICATION_NON_UNIQUE : Gio::APPLICATION_FLAGS_NONE);
    auto app = std::make_unique<TessaryApp>(application, arguments);
    app->started_ = std::move(started);
    app->webSandboxProbe_ = std::move(sandboxProbe);
    if (!independent) {
        application->register_application();
        if (application->is_remote()) {
            // The launch goes to the instance that holds the app's name,
            // which shows its window: this version started. An update that
            // relaunched the app while the user started it too must not
            // count the hand-over as a failure and put the previous version
            // back under a running new one.
            app->started_.announce(
                core::BundleInfo::load(bundle.directory).string("CFBundleVersion").value_or(""));
        }
    }

    // The options are the app's own ("--repo", "--bridge"), read by the store
    // and the bridge; GApplication gets only the program name.
    char* programOnly[] = {argv[0], nullptr};
    const int status = application->run(1, programOnly);
    auto relaunch = std::move(app->relaunch_);
    if (!relaunch)
        return status;
    releaseApplicationName(app->relaunchBus_.get());
    app.reset();
    finishInstall(std::move(*relaunch));
    return status;
}

void TessaryApp::installAndRelaunch(updates::RelaunchPlan plan) {
    relaunch_ = std::move(plan);
    relaunchBus_ = platform::gio::Ref<GDBusConnection>::retain(
        g_application_get_dbus_connection(G_APPLICATION(application_->gobj())));
    // The quit goes through the normal path (the store stops, the engine
    // ends) on the next turn, once the update's window has answered. While
    // the update installs, the quit guard does not ask.
    Glib::signal_idle().connect_once([this] { quit(QuitReason::request); });
}

TessaryApp::TessaryApp(Glib::RefPtr<Gtk::Application> application,
                       std::vector<std::string> arguments)
    : application_(std::move(application)), arguments_(std::move(arguments)) {
    // GTK clears the variable when the application starts, so that the
    // programs the app starts do not inherit it; the session manager wants
    // it back when the app registers.
    if (const char* startupID = g_getenv("DESKTOP_AUTOSTART_ID"))
        autostartID_ = startupID;
    application_->signal_startup().connect([this] { startup(); });
    application_->signal_activate().connect([this] { activate(); });
    application_->signal_shutdown().connect([this] { shutdown(); });
}

TessaryApp::~TessaryApp() = default;

void TessaryApp::startup() {
    log::startupStep("application started");
    parts_ = std::make_unique<Parts>(*this, arguments_);
    log::startupStep("parts made");
    Parts& parts = *parts_;
    if (parts.resources)
        registerFonts(*parts.resources);
    // The icon installed with the desktop file; docks find it by this name.
    Gtk::Window::set_default_icon_name(applicationID);

    for (const auto& entry : commands) {
        const std::string name(entry.action);
        auto action =
            application_->add_action(name, [this, command = entry.command] { run(command); });
        if (entry.command == Command::checkForUpdates)
            parts.checkForUpdates = action;
        if (!entry.accelerator.empty())
            application_->set_accel_for_action("app." + name, std::string(entry.accelerator));
    }
    parts.updateCommandState();
    parts.commandState.observe(parts.updater.willChange);

    parts.window = std::make_unique<MainWindow>(
        MainWindow::Parts{parts.scheduler, parts.store, parts.updater, parts.telemetry,
                          parts.preferences, parts.focus},
        web::WebWorkspaceTargets{parts.targets.store(), parts.targets.preferences(),
                                 parts.targets.updater(), parts.targets.telemetry()},
        web::WebWorkspaceSetup{
            parts.resources,
            web::WebWorkspaceView::standardContentFilterStore(),
            [&parts] { return parts.document.build(); },
            [&parts](const std::string& name) { return parts.store.generalPageURL(name); },
            hardwareAcceleration(),
            automationRequested(arguments_) ? web::WebAutomation::allowed : web::WebAutomation::off,
            parts.info.displayName(),
            parts.webSandbox ? web::WebSandbox::confined : web::WebSandbox::unconfined,
        },
        commandMenu());
    // gtkmm's add_window() takes a window out of the application when it is
    // hidden, and the application's shortcuts stop reaching it once it is
    // shown again; the window here is hidden and shown all the time.
    gtk_application_add_window(application_->gobj(), GTK_WINDOW(parts.window->gobj()));
    log::startupStep("window made");
    parts.taskbar.setWindow(parts.window.get());
    parts.window->contentShown().connect([this] {
        Parts& parts = *parts_;
        parts.delegate.openMainWindow = [this] { parts_->window->present(); };
        parts.delegate.contentShown(parts.store, parts.updater, parts.telemetry, parts.preferences);
        // An update that relaunched the app waits for this moment to know
        // the new version started.
        started_.announce(parts.info.string("CFBundleVersion").value_or(""));
    });

    parts.notifications.setClickHandler([this](const platform::NotificationClick& click) {
        parts_->delegate.notificationClicked(click);
    });
    parts.appearance.toneChanged().connect([this] { applyTone(); });
    applyTone();

    // The app registers with the session manager itself rather than through
    // the application's "register-session" (see SessionManagerClient).
    parts.sessionEnd = std::make_unique<SessionEndWatch>(
        parts.bus.get(), SessionManagerClient::Identity{applicationID, autostartID_},
        [this] { quit(QuitReason::sessionEnding); });

    // Closing the window must not end the app.
    application_->hold();
}

void TessaryApp::activate() {
    Parts& parts = *parts_;
    const bool visible = parts.window->get_visible();
    if (!parts.delegate.openMainWindow || visible) {
        // The launch itself shows the window; a launch while the window is
        // on screen brings it to the front.
        parts.window->present();
        return;
    }
    parts.delegate.reopen(visible);
}

void TessaryApp::shutdown() {
    if (!parts_)
        return;
    parts_->delegate.willTerminate();
    // The window goes first, while everything it shows still exists.
    parts_->window.reset();
    parts_.reset();
}

void TessaryApp::run(Command command) {
    Parts& parts = *parts_;
    switch (command) {
        case Command::settings:
            parts.window->present();
            parts.store.setSection(model::WorkspaceSection::settings);
            return;
        case Command::checkForUpdates:
            parts.updater.checkForUpdates();
            return;
        case Command::addFolder:
            parts.store.chooseRepository();
            return;
        case Command::showWindow:
            parts.window->present();
            return;
        case Command::refresh:
            // Started here, finished by the store; the command does not wait.
            parts.store.refresh();
            return;
        case Command::quit:
            quit(QuitReason::request);
            return;
    }
}

void TessaryApp::quit(QuitReason reason) {
    // The end of a session may be announced several ways at once (the
    // session manager, logind, a signal); the app ends once.
    if (!parts_ || quitting_)
        return;
    Parts& parts = *parts_;
    // The session's end answers an open quit question with "Cancel", which
    // ends the dialog's own loop; the quit that asked then finds the app
    // quitting and stops there.
    if (reason == QuitReason::sessionEnding)
        parts.quitQuestion.dismiss();
    // The question runs a dialog of its own; the session may end meanwhile.
    if (parts.delegate.shouldTerminate(reason) == QuitReply::cancel || quitting_)
        return;
    quitting_ = true;
    // An alert still waiting for its OK runs a loop of its own, which would
    // keep the app from ending until someone answered it.
    parts.updateFailure.dismiss();
    parts.delegate.willTerminate();
    application_->release();
    application_->quit();
}

void TessaryApp::showFor(const std::optional<std::string>& activationToken) {
    if (!parts_)
        return;
    if (activationToken)
        parts_->window->set_startup_id(*activationToken);
    activate();
}

void TessaryApp::raise(const std::optional<std::string>& activationToken) {
    Parts& parts = *parts_;
    if (!parts.window->get_visible())
        return;
    if (activationToken)
        parts.window->set_startup_id(*activationToken);
    parts.window->present();
}

void TessaryApp::applyTone() {
    Parts& parts = *parts_;
    parts.window->setTone(parts.appearance.isDark() ? web::SurfaceTone::dark
                                                    : web::SurfaceTone::light);
}

}  // namespace tessary::shell
