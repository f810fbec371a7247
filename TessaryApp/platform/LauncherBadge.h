#pragma once

// The short label on the app's launcher icon (in a dock or task bar), such as
// the number of things waiting on the user.

#include <optional>
#include <string>

namespace tessary::platform {

class LauncherBadge {
  public:
    virtual ~LauncherBadge() = default;

    // The label shown now; nothing when there is none.
    [[nodiscard]] virtual std::optional<std::string> label() const = 0;
    virtual void setLabel(std::optional<std::string> label) = 0;
};

}  // namespace tessary::platform
