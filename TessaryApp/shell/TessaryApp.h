#pragma once

// The application: one per process, under the id app.tessary.Tessary. It
// makes the four long-lived objects (the store, the updater, the telemetry
// switch, the preferences) with the desktop seams they act through, shows the
// main window, runs the commands and decides how the app quits.
//
// Launching the app again while it runs shows the running app's window; a
// launch with "--repo FOLDER" beside a running app becomes an independent
// instance (that is how "open a folder in a new window" starts one).

#include <gtkmm/application.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/GioHandles.h"
#include "shell/AppDelegate.h"
#include "shell/Commands.h"
#include "updates/Relaunch.h"

namespace tessary::shell {

class TessaryApp {
  public:
    static constexpr const char* applicationID = "app.tessary.Tessary";

    // Runs the app; the process's exit status.
    static int main(int argc, char** argv);

    TessaryApp(Glib::RefPtr<Gtk::Application> application, std::vector<std::string> arguments);
    ~TessaryApp();
    TessaryApp(const TessaryApp&) = delete;
    TessaryApp& operator=(const TessaryApp&) = delete;

    struct Parts;

    // An update is in place: quit, then start it (after the main loop).
    void installAndRelaunch(updates::RelaunchPlan plan);

  private:
    void startup();
    void activate();
    void shutdown();
    void run(Command command);
    void quit(QuitReason reason);
    void raise(const std::optional<std::string>& activationToken);
    // Shows the window for a launch that asked for this instance's folder.
    void showFor(const std::optional<std::string>& activationToken);
    void applyTone();

    Glib::RefPtr<Gtk::Application> application_;
    std::vector<std::string> arguments_;
    std::string autostartID_;
    std::unique_ptr<Parts> parts_;
    bool quitting_ = false;
    std::optional<updates::RelaunchPlan> relaunch_;
    // The start report an update's supervisor waits for, when this process
    // is the relaunched app; made once the main window shows.
    updates::StartupAnnouncement started_;
    // Whether WebKit's sandbox can start, found on a thread from the first
    // moments of the process; the window's parts take the answer.
    std::future<Status> webSandboxProbe_;
    // The connection that holds the app's name, kept from the moment an
    // update is handed over: once its run has ended the application no
    // longer gives its connection out, and the name must be given up on it
    // before the new app starts.
    platform::gio::Ref<GDBusConnection> relaunchBus_;
};

}  // namespace tessary::shell
