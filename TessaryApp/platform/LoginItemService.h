#pragma once

// Whether the desktop starts the app when the user logs in.

#include <array>
#include <string_view>

#include "core/Result.h"

namespace tessary::platform {

// needsApproval is for desktops that hold a new login item until the user
// approves it; the XDG autostart entry never reports it.
enum class LoginItem { off, on, needsApproval };

inline constexpr std::array<std::pair<LoginItem, std::string_view>, 3> loginItemRawValues{{
    {LoginItem::off, "off"},
    {LoginItem::on, "on"},
    {LoginItem::needsApproval, "needsApproval"},
}};

[[nodiscard]] constexpr std::string_view rawValue(LoginItem item) {
    for (const auto& [value, raw] : loginItemRawValues)
        if (value == item)
            return raw;
    return "off";
}

class LoginItemService {
  public:
    virtual ~LoginItemService() = default;

    // What the desktop will do at the next login.
    [[nodiscard]] virtual LoginItem status() const = 0;
    // The error text describes what went wrong, for the user.
    [[nodiscard]] virtual Status registerItem() = 0;
    [[nodiscard]] virtual Status unregisterItem() = 0;
};

}  // namespace tessary::platform
