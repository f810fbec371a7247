#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/Result.h"

namespace tessary::engine {

// The variable's value when it is set, even to the empty text.
[[nodiscard]] std::optional<std::string> environmentValue(const char* name);

// True when the variable is set to something other than empty, "0", "false",
// "no" or "off" (in any case), the usual spellings of a switched-off flag.
[[nodiscard]] bool environmentFlag(const char* name);

// The engine's own folder: TESSARY_HOME when it is an absolute path, else
// ".tessary" in the user's home folder. It is created when missing and given
// back with symbolic links resolved, as the app resolves it.
[[nodiscard]] Result<std::filesystem::path> tessaryHome();

}  // namespace tessary::engine
