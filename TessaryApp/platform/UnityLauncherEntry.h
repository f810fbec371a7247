#pragma once

// The launcher badge through the com.canonical.Unity.LauncherEntry "Update"
// signal, which docks and task bars on GNOME, KDE and others listen for: a
// count and whether to show it, for the app's desktop file.
//
// The signal carries the real count and the dock writes it: Dash to Dock, the
// Plasma task manager and Latte Dock show any count up to 9999 in full and
// shorten larger ones in their own way, so no cap of the app's ("99+") can be
// expressed here, and a capped number would show a wrong count. Nothing is
// sent when the count does not change.
//
// A dock that starts after the app (or restarts) has missed the signals sent
// so far. The entry therefore answers the interface's "Query" method with the
// current count at its object path, and sends the count again whenever a
// dock takes the well-known name docks own, "com.canonical.Unity".

#include <gio/gio.h>

#include <memory>

#include "platform/GioHandles.h"
#include "platform/LauncherBadge.h"

namespace tessary::platform {

class UnityLauncherEntry final : public LauncherBadge {
  public:
    static constexpr const char* applicationUri = "application://app.tessary.Tessary.desktop";
    static constexpr const char* objectPath = "/app/tessary/Tessary/LauncherEntry";
    static constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";
    // The name a dock owns on the session bus.
    static constexpr const char* dockName = "com.canonical.Unity";

    explicit UnityLauncherEntry(GDBusConnection* connection);
    ~UnityLauncherEntry() override;
    UnityLauncherEntry(const UnityLauncherEntry&) = delete;
    UnityLauncherEntry& operator=(const UnityLauncherEntry&) = delete;

    [[nodiscard]] std::size_t count() const override;
    void setCount(std::size_t count) override;

    struct State;

  private:
    // Shared with the bus callbacks, which hold it weakly.
    std::shared_ptr<State> state_;
};

}  // namespace tessary::platform
