#pragma once

// Reads an option's value from a command line: the argument that follows the
// first argument equal to `after`; nothing when the flag is absent or last.
//
//     argument(launch.arguments, "--repo")   // for `tessary-desktop --repo /src`: "/src"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::bridge {

[[nodiscard]] std::optional<std::string> argument(const std::vector<std::string>& arguments,
                                                  std::string_view after);

}  // namespace tessary::bridge
