#pragma once

// Writing a program and its arguments as the Exec value of a desktop entry.
//
// Each argument is quoted by the desktop-entry rules: inside double quotes a
// backslash goes before `"`, `` ` ``, `$` and `\`, and a `%` is doubled so it is
// not read as a field code. The result is the unescaped value; the key file
// writer then applies the general string escapes (a backslash doubled again),
// which readers undo before they unquote.

#include <string>
#include <string_view>
#include <vector>

namespace tessary::platform {

[[nodiscard]] std::string quoteExecArgument(std::string_view argument);

[[nodiscard]] std::string execLine(const std::vector<std::string>& arguments);

// The program an Exec value starts, read as a desktop reads it: "%%" is a
// percent sign, other field codes stand for nothing, then the quoting is
// undone. Empty when the value names no program.
[[nodiscard]] std::string execProgram(std::string_view exec);

}  // namespace tessary::platform
