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

#include <gio/gio.h>

#include "platform/GioHandles.h"
#include "platform/LauncherBadge.h"

namespace tessary::platform {

class UnityLauncherEntry final : public LauncherBadge {
  public:
    static constexpr const char* applicationUri = "application://app.tessary.Tessary.desktop";
    static constexpr const char* objectPath = "/app/tessary/Tessary/LauncherEntry";

    explicit UnityLauncherEntry(GDBusConnection* connection);

    [[nodiscard]] std::size_t count() const override { return count_; }
    void setCount(std::size_t count) override;

  private:
    gio::Ref<GDBusConnection> connection_;
    std::size_t count_ = 0;
};

}  // namespace tessary::platform
