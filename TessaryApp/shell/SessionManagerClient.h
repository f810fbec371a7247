#pragma once

// The app as a client of the desktop's session manager (GNOME's, or Xfce's,
// which speaks the same protocol), so that it learns when the session really
// ends.
//
// The session manager first asks every client whether the session may end
// (QueryEndSession). That is only a question: the user, or another program
// holding the log-out, may still call it off (CancelEndSession). The app
// agrees at once and keeps running. The end itself comes as EndSession, or as
// Stop when the manager wants this one client gone; only then does the app
// quit. GTK's own registration ("register-session") cannot be used for this:
// it quits the application's main loop on its own, which does not end a
// dialog's loop running inside it, such as the quit question's.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace tessary::shell {

class SessionManagerClient {
  public:
    struct Identity {
        std::string appID;
        // The id the session manager gave an app it started itself
        // (DESKTOP_AUTOSTART_ID), empty otherwise.
        std::string startupID;
    };

    // Registers on `bus` when a session manager runs there; without one it
    // stays quiet. `ended` runs on the main thread when the session ends.
    SessionManagerClient(GDBusConnection* bus, Identity identity, std::function<void()> ended);
    ~SessionManagerClient();
    SessionManagerClient(const SessionManagerClient&) = delete;
    SessionManagerClient& operator=(const SessionManagerClient&) = delete;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::shell
