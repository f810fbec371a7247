/*
 * Finds the first argument equal to the flag and returns a copy of the one after it; any later
 * repeat of the flag is ignored.
 */
#include "bridge/Argument.h"

#include <algorithm>

namespace tessary::bridge {

std::optional<std::string> argument(const std::vector<std::string>& arguments,
                                    std::string_view after) {
    auto flag = std::find(arguments.begin(), arguments.end(), after);
    if (flag == arguments.end() || std::next(flag) == arguments.end()) {
        return std::nullopt;
    }
    return *std::next(flag);
}

}  // namespace tessary::bridge
