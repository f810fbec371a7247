#pragma once

// The number on the app's launcher icon (in a dock or task bar): how many
// things wait on the user. The dock draws the number itself and decides how
// to write a large one; zero shows no badge.

#include <cstddef>

namespace tessary::platform {

class LauncherBadge {
  public:
    virtual ~LauncherBadge() = default;

    // The count shown now; 0 when there is no badge.
    [[nodiscard]] virtual std::size_t count() const = 0;
    virtual void setCount(std::size_t count) = 0;
};

}  // namespace tessary::platform
