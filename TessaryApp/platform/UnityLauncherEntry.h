#pragma once

// The launcher badge through the com.canonical.Unity.LauncherEntry "Update"
// signal, which docks and task bars on GNOME, KDE and others listen for: a
// count and whether to show it, for the app's desktop file.
//
// The signal carries a number, not text, so a label stands for its count:
// "N" for N and "99+" for 99, which keeps the icon within the app's cap.
// Nothing is sent when the label does not change.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/GioHandles.h"
#include "platform/LauncherBadge.h"

namespace tessary::platform {

class UnityLauncherEntry final : public LauncherBadge {
  public:
    static constexpr const char* applicationUri = "application://app.tessary.Tessary.desktop";
    static constexpr const char* objectPath = "/app/tessary/Tessary/LauncherEntry";

    explicit UnityLauncherEntry(GDBusConnection* connection);

    [[nodiscard]] std::optional<std::string> label() const override { return label_; }
    void setLabel(std::optional<std::string> label) override;

  private:
    gio::Ref<GDBusConnection> connection_;
    std::optional<std::string> label_;
};

// The count a badge label stands for: 0 for none, the number for digits, 99
// for "99+" and for anything else that begins with digits.
[[nodiscard]] std::int64_t launcherCount(const std::optional<std::string>& label);

}  // namespace tessary::platform
