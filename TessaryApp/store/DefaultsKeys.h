#pragma once

// The user-defaults keys the store owns.

#include <string_view>

namespace tessary::store::keys {

inline constexpr std::string_view repository = "Tessary.repository";
inline constexpr std::string_view workspaceSizes = "Tessary.workspaceSizes";
inline constexpr std::string_view logsSeen = "Tessary.logsSeen";

}  // namespace tessary::store::keys
