#pragma once

// The desktop's light or dark preference, which the app follows while its
// appearance is "system".

#include <functional>

namespace tessary::platform {

// The values of the freedesktop appearance setting "color-scheme".
enum class ColorScheme { noPreference = 0, preferDark = 1, preferLight = 2 };

class ColorSchemeSource {
  public:
    using ChangeHandler = std::function<void(ColorScheme)>;

    virtual ~ColorSchemeSource() = default;

    // The last value known; noPreference until the desktop has answered, and
    // for good where the desktop does not publish the setting.
    [[nodiscard]] virtual ColorScheme current() const = 0;

    // Called on the main thread whenever the known value changes. One handler
    // at a time; an empty function removes it.
    virtual void setChangeHandler(ChangeHandler handler) = 0;
};

}  // namespace tessary::platform
