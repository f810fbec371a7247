#pragma once

// Tells the app that the session is ending, so it quits at once instead of
// asking: the system is shutting down or restarting (logind's
// PrepareForShutdown on the system bus), or the process was asked to stop
// (SIGTERM, SIGINT or SIGHUP, which is how most desktops end the programs of
// a session that logs out). The GTK application's own end-of-session signal
// ("query-end") is connected by the application itself.

#include <functional>
#include <memory>

namespace tessary::shell {

class SessionEndWatch {
  public:
    // `ended` runs on the main thread, possibly more than once.
    explicit SessionEndWatch(std::function<void()> ended);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::shell
