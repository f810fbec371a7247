#pragma once

// Tells the app that the session is ending, so it quits at once instead of
// asking: the session manager ends the session or stops the app (see
// SessionManagerClient; its question whether the session may end is not the
// end), the system is shutting down or restarting (logind's
// PrepareForShutdown on the system bus), or the process was asked to stop
// (SIGTERM, SIGINT or SIGHUP, which is how most desktops end the programs of
// a session that logs out).

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "shell/SessionManagerClient.h"

namespace tessary::shell {

class SessionEndWatch {
  public:
    // `ended` runs on the main thread, possibly more than once. The session
    // manager is looked for on `sessionBus` (may be null).
    SessionEndWatch(GDBusConnection* sessionBus, SessionManagerClient::Identity identity,
                    std::function<void()> ended);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    struct State;

  private:
    std::shared_ptr<State> state_;
    SessionManagerClient sessionManager_;
};

}  // namespace tessary::shell
