/*
 * Builds the command line that opens a script in a terminal emulator. findTerminal walks its
 * candidates and asks findProgram to resolve each one against PATH. For the first that resolves,
 * it appends the prefix that terminalRunPrefix looks up by the candidate's base name, then
 * "/bin/sh" and the script path. Because the table is keyed by bare program name, a $TERMINAL
 * given as a full path still gets its own style.
 */
#include "platform/TerminalCommand.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tessary::platform {

namespace {

struct RunStyle {
    std::string_view program;
    std::vector<std::string_view> prefix;
};

// How each terminal is told to run one program: some take the command after
// "--", some after "-e" or "-x", some take it as their plain arguments.
const std::array<RunStyle, 15>& runStyles() {
    // Built on first use. The 15 in the type has to be raised along with any entry added.
    static const std::array<RunStyle, 15> styles{{
        {"gnome-terminal", {"--"}},
        {"kgx", {"--"}},
        {"ptyxis", {"--"}},
        {"konsole", {"-e"}},
        {"xterm", {"-e"}},
        {"uxterm", {"-e"}},
        {"urxvt", {"-e"}},
        {"alacritty", {"-e"}},
        {"tilix", {"-e"}},
        {"x-terminal-emulator", {"-e"}},
        {"xfce4-terminal", {"-x"}},
        {"mate-terminal", {"-x"}},
        {"terminator", {"-x"}},
        {"kitty", {}},
        {"foot", {}},
    }};
    return styles;
}

// Reads the script itself, so the script's folder may forbid executing.
constexpr std::string_view shellProgram = "/bin/sh";

constexpr std::array<std::string_view, 4> standardTerminals{"x-terminal-emulator", "gnome-terminal",
                                                            "konsole", "xterm"};

// "/usr/bin/konsole" gives "konsole"; a name with no slash comes back unchanged.
std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// stat follows links and rules out folders, which can also pass the X_OK test; access then checks
// the permission for the real user.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

TerminalSearch TerminalSearch::fromEnvironment() {
    TerminalSearch search;
    // An empty $TERMINAL counts as unset. With no PATH, path stays empty and only absolute names
    // can be found later.
    if (const char* terminal = g_getenv("TERMINAL"); terminal != nullptr && *terminal != '\0') {
        search.terminalVariable = terminal;
    }
    if (const char* path = g_getenv("PATH"); path != nullptr) {
        search.path = path;
    }
    return search;
}

std::vector<std::string> terminalRunPrefix(std::string_view programName) {
    for (const auto& style : runStyles()) {
        if (style.program == programName) {
            // kitty and foot match here with an empty prefix, unlike the "-e" that an unlisted
            // name gets.
            return {style.prefix.begin(), style.prefix.end()};
        }
    }
    return {"-e"};
}

std::optional<std::string> findProgram(std::string_view name, std::string_view path) {
    if (name.empty()) {
        return std::nullopt;
    }
    // Only an absolute name that is an executable file is accepted; a relative name with a slash
    // yields nothing and is not searched for.
    if (name.find('/') != std::string_view::npos) {
        std::string candidate(name);
        if (candidate.front() == '/' && isExecutableFile(candidate)) {
            return candidate;
        }
        return std::nullopt;
    }
    std::size_t start = 0;
    // The <= visits the piece after the last colon. "/usr/bin::/bin" gives "/usr/bin", ""
    // (skipped) and "/bin"; an empty path gives one empty piece and no lookups.
    while (start <= path.size()) {
        const auto end = std::min(path.find(':', start), path.size());
        const std::string_view folder = path.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate(folder);
            if (candidate.back() != '/') {
                candidate += '/';
            }
            candidate += name;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<TerminalCommand> findTerminal(const TerminalSearch& search,
                                            std::string_view scriptPath) {
    std::vector<std::string> candidates;
    if (search.terminalVariable) {
        candidates.push_back(*search.terminalVariable);
    }
    candidates.insert(candidates.end(), standardTerminals.begin(), standardTerminals.end());

    for (const auto& candidate : candidates) {
        auto program = findProgram(candidate, search.path);
        if (!program) {
            continue;
        }
        TerminalCommand command;
        command.argv.push_back(*program);
        // With $TERMINAL=/opt/bin/xfce4-terminal the command is {"/opt/bin/xfce4-terminal", "-x",
        // "/bin/sh", SCRIPT}. For kitty, nothing comes between the terminal and "/bin/sh".
        for (auto& argument : terminalRunPrefix(baseName(candidate))) {
            command.argv.push_back(std::move(argument));
        }
        command.argv.emplace_back(shellProgram);
        command.argv.emplace_back(scriptPath);
        return command;
    }
    return std::nullopt;
}

}  // namespace tessary::platform
