#pragma once

// A session bus of the test's own: a dbus-daemon started for the test, so the
// bus tests never see the user's notification server or dock, and run the
// same with or without dbus-run-session around them.

#include <gio/gio.h>

#include <chrono>
#include <functional>

#include "platform/GioHandles.h"

namespace tessary::testing {

class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when no dbus-daemon could be started; tests then skip.
    [[nodiscard]] bool up() const { return up_; }

    // A new connection of its own to the bus, as another program would have.
    [[nodiscard]] platform::gio::Ref<GDBusConnection> connect() const;

  private:
    GTestDBus* bus_ = nullptr;
    bool up_ = false;
};

// Runs the default main context until `done` holds or the limit passes;
// returns whether it holds. The limit only keeps a broken test from hanging.
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits for an answer from the bus daemon on `connection`. Everything the
// connection sent before (a signal, a match rule for a subscription) has then
// been handled by the daemon.
void roundTrip(GDBusConnection* connection);

}  // namespace tessary::testing
