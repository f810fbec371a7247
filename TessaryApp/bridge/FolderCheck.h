#pragma once

// Whether the engine can work in a folder, asked before it is started there:
// a folder that is missing, a file, or one the user may not read would only
// let the engine fail to start with the system's words about changing
// directory, and a Reconnect could not help. These say what is wrong.

#include <optional>
#include <string>

namespace tessary::bridge {

// "/src/app does not exist.", "/src/app is not a folder." or "/src/app cannot
// be read."; nothing when the engine can work there. Symbolic links are
// followed, as the engine follows them.
[[nodiscard]] std::optional<std::string> folderProblem(const std::string& folder);

}  // namespace tessary::bridge
