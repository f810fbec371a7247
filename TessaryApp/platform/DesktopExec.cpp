/*
 * Quotes arguments into a desktop-entry Exec value and reads the program back out of one. When
 * reading, the percent escapes are undone before GLib's shell parsing removes the quoting.
 */
#include "platform/DesktopExec.h"

#include <glib.h>

namespace tessary::platform {

std::string quoteExecArgument(std::string_view argument) {
    // Every argument is quoted, even a plain one: 50% $HOME becomes "50%% \$HOME".
    std::string quoted = "\"";
    for (const char c : argument) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string execLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += quoteExecArgument(argument);
    }
    return line;
}

std::string execProgram(std::string_view exec) {
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A lone trailing '%' is kept; any other field code, such as %u, is dropped along with its
        // letter.
        if (exec[i] != '%' || i + 1 == exec.size()) {
            expanded += exec[i];
            continue;
        }
        ++i;
        if (exec[i] == '%')
            expanded += '%';
    }
    gchar** argv = nullptr;
    // Unbalanced quotes or a value left empty make parsing fail, which gives an empty program.
    if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr))
        return {};
    std::string program = argv[0] != nullptr ? argv[0] : "";
    g_strfreev(argv);
    return program;
}

}  // namespace tessary::platform
