#pragma once

// The app's chosen light or dark look, applied to the toolkit. The GTK side
// sets the prefer-dark setting; "system" hands the choice back to the
// desktop's colour scheme (see ColorSchemeSource.h).

#include <array>
#include <optional>
#include <string_view>

namespace tessary::platform {

enum class Appearance { system, light, dark };

// Raw values in their listed order; they travel to the page and the
// preferences file as these words.
inline constexpr std::array<std::pair<Appearance, std::string_view>, 3> appearanceRawValues{{
    {Appearance::system, "system"},
    {Appearance::light, "light"},
    {Appearance::dark, "dark"},
}};

[[nodiscard]] constexpr std::string_view rawValue(Appearance appearance) {
    for (const auto& [value, raw] : appearanceRawValues)
        if (value == appearance)
            return raw;
    return "system";
}

// Nothing for any word other than the three raw values.
[[nodiscard]] constexpr std::optional<Appearance> appearanceFromRaw(std::string_view raw) {
    for (const auto& [value, text] : appearanceRawValues)
        if (text == raw)
            return value;
    return std::nullopt;
}

class AppearanceService {
  public:
    virtual ~AppearanceService() = default;
    virtual void apply(Appearance appearance) = 0;
};

}  // namespace tessary::platform
