#pragma once

// Whether the desktop's application menu lists the app for this user. An
// installed app (the Debian package, or any install under a prefix) has its
// menu entry and icons from the install; a portable bundle unpacked anywhere
// has none until it adds them for the user.

#include <array>
#include <string_view>
#include <utility>

#include "core/Result.h"

namespace tessary::platform {

// unavailable: the install already lists the app, so there is nothing to add.
enum class MenuEntry { unavailable, off, on };

inline constexpr std::array<std::pair<MenuEntry, std::string_view>, 3> menuEntryRawValues{{
    {MenuEntry::unavailable, "unavailable"},
    {MenuEntry::off, "off"},
    {MenuEntry::on, "on"},
}};

[[nodiscard]] constexpr std::string_view rawValue(MenuEntry entry) {
    for (const auto& [value, raw] : menuEntryRawValues)
        if (value == entry)
            return raw;
    return "unavailable";
}

class MenuEntryService {
  public:
    virtual ~MenuEntryService() = default;

    [[nodiscard]] virtual MenuEntry status() const = 0;
    // The error text describes what went wrong, for the user.
    [[nodiscard]] virtual Status add() = 0;
    [[nodiscard]] virtual Status remove() = 0;
};

}  // namespace tessary::platform
