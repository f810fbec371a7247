#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::store {

// The path made absolute against `currentDirectory` and cleaned without
// touching the disk: "." and ".." components and doubled or trailing slashes
// go, symbolic links stay as written.
[[nodiscard]] std::string standardizedPath(std::string_view path,
                                           std::string_view currentDirectory);

// The same against the process's current directory.
[[nodiscard]] std::string standardizedPath(std::string_view path);

// The folder Tessary works in when nothing else is given: TESSARY_HOME when it
// is an absolute path, else ".tessary" in `homeDirectory`. The folder is made
// when missing; the result has symbolic links resolved, and is absent when the
// folder cannot be made.
[[nodiscard]] std::optional<std::string> tessaryHome(
    const std::map<std::string, std::string>& environment, std::string_view homeDirectory);

// The same in the current user's home directory.
[[nodiscard]] std::optional<std::string> tessaryHome(
    const std::map<std::string, std::string>& environment);

// The process environment as a map, for tessaryHome and the start folder.
[[nodiscard]] std::map<std::string, std::string> processEnvironment();

}  // namespace tessary::store
