#pragma once

// Finding a terminal emulator and the command line that makes it run a script.
//
// The candidates are tried in order: the program named by $TERMINAL, then
// x-terminal-emulator (Debian's choice of the system's terminal), then
// gnome-terminal, konsole and xterm; the first one found on PATH wins. The
// terminal is given "/bin/sh SCRIPT" to run rather than the script itself, so
// a script in a temporary folder mounted noexec runs all the same.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::platform {

struct TerminalSearch {
    std::optional<std::string> terminalVariable;  // $TERMINAL
    std::string path;                             // $PATH

    [[nodiscard]] static TerminalSearch fromEnvironment();
};

struct TerminalCommand {
    std::vector<std::string> argv;  // argv[0] is the terminal's absolute path
};

// The arguments a terminal needs before the script's path, by program name
// ("gnome-terminal" -> {"--"}, "xterm" -> {"-e"}); "-e" for terminals not in
// the table, the convention x-terminal-emulator must follow.
[[nodiscard]] std::vector<std::string> terminalRunPrefix(std::string_view programName);

// The absolute path of an executable regular file named name in one of the
// folders of path, in order. Names with a slash are taken as they are.
// Empty PATH entries (which would mean the current folder) are skipped.
[[nodiscard]] std::optional<std::string> findProgram(std::string_view name, std::string_view path);

[[nodiscard]] std::optional<TerminalCommand> findTerminal(const TerminalSearch& search,
                                                          std::string_view scriptPath);

}  // namespace tessary::platform
