#include "integrations/TerminalHandoff.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "integrations/GraphemeText.h"

namespace tessary::integrations {

namespace {

constexpr std::string_view folderPrefix = "tessary-login-";
constexpr std::string_view scriptName = "Tessary.command";
constexpr int privateMode = 0700;
constexpr std::string_view standardPath = "/usr/bin:/bin:/usr/sbin:/sbin";

HandoffError invalidFileName() {
    return {HandoffError::Code::invalidFileName,
            "Tessary could not start the hand-off: the engine sent a program, folder, argument "
            "or environment setting that cannot be used."};
}

HandoffError fileSystemError(std::string what) {
    return {HandoffError::Code::fileSystem,
            "Tessary could not write the hand-off script: " + std::move(what)};
}

HandoffError terminalError(std::string why) {
    return {HandoffError::Code::executableLoad,
            "Tessary could not open a terminal for the hand-off. " + std::move(why)};
}

bool hasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool isAllowedName(std::string_view name) {
    const auto& names = TerminalHandoff::allowedNames;
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string upperCaseUUID() {
    gchar* uuid = g_uuid_string_random();
    gchar* upper = g_ascii_strup(uuid, -1);
    std::string result(upper);
    g_free(upper);
    g_free(uuid);
    return result;
}

// Removes the script folder and whatever is in it; failures are ignored, as
// there is nothing more to do about them.
void removeFolder(const std::string& folder) {
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr); dir != nullptr) {
        while (const gchar* name = g_dir_read_name(dir)) {
            const std::string entry = folder + "/" + name;
            g_unlink(entry.c_str());
        }
        g_dir_close(dir);
    }
    g_rmdir(folder.c_str());
}

// How much of an engine-sent path the script's failure message shows.
constexpr std::size_t shownPathLimit = 300;

std::string folderFailure(const std::string& cwd) {
    return "Tessary could not open the hand-off's working folder, " +
           shortenedText(cwd, shownPathLimit) +
           ". Check that the folder still exists, then try again from Tessary.";
}

std::string programFailure(const std::string& executable) {
    return "Tessary could not start " + shortenedText(executable, shownPathLimit) +
           ". Check that it is installed, then try again from Tessary.";
}

constexpr std::string_view closePrompt = "Press Return to close this window.";

std::string errnoText(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

}  // namespace

TerminalHandoff::Host TerminalHandoff::Host::current() {
    Host host;
    host.homeFolder = g_get_home_dir();
    host.temporaryFolder = g_get_tmp_dir();
    if (const char* path = g_getenv("PATH"); path != nullptr) {
        host.path = path;
    }
    return host;
}

Result<std::string, HandoffError> TerminalHandoff::environmentExports(
    const Environment& environment) {
    for (const auto& [name, value] : environment) {
        if (!isAllowedName(name) || (value && hasNul(*value))) {
            return Failure{invalidFileName()};
        }
    }
    // std::map keeps its names in ascending byte order already.
    std::string block;
    for (const auto& [name, value] : environment) {
        if (!block.empty()) {
            block += '\n';
        }
        block += value ? "export " + name + "=" + shellQuoted(*value) : "unset " + name;
    }
    return block;
}

std::string TerminalHandoff::searchPath(const Host& host) {
    const std::vector<std::string> entries{
        host.homeFolder + "/.local/bin",
        host.homeFolder + "/.gemini/antigravity/bin",
        host.homeFolder + "/.bun/bin",
        "/Applications/Antigravity.app/Contents/Resources/app/bin",
        "/opt/homebrew/bin",
        "/usr/local/bin",
        host.path ? *host.path : std::string(standardPath),
    };
    std::string joined;
    for (const auto& entry : entries) {
        if (!joined.empty()) {
            joined += ':';
        }
        joined += entry;
    }
    return joined;
}

std::string TerminalHandoff::shellQuoted(std::string_view value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string TerminalHandoff::scriptText(const std::string& scriptPath, const std::string& folder,
                                        const std::string& executable,
                                        const std::vector<std::string>& arguments,
                                        const std::string& cwd, const std::string& exports,
                                        const Host& host) {
    std::string command = "exec " + shellQuoted(executable);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    // Most terminals close the moment the script ends, so a hand-off that
    // fails once the script runs would only flash by: the script says what
    // failed and waits for the user. A failed exec ends dash at once, with
    // its EXIT trap; bash goes on to the end of the script only with
    // execfail set, and its EXIT trap then runs too. A successful exec
    // leaves both behind with the shell.
    const std::vector<std::string> lines{
        "#!/bin/sh",
        "/bin/rm -f -- " + shellQuoted(scriptPath),
        "/bin/rmdir -- " + shellQuoted(folder),
        "failed() { printf '\\n%s\\n%s\\n' \"$1\" " + shellQuoted(closePrompt) +
            "; read -r answer; exit 1; }",
        "cd -- " + shellQuoted(cwd) + " || failed " + shellQuoted(folderFailure(cwd)),
        "export PATH=" + shellQuoted(searchPath(host)),
        exports,
        "notStarted() { failed " + shellQuoted(programFailure(executable)) + "; }",
        "[ -n \"${BASH_VERSION-}\" ] && shopt -s execfail",
        "trap notStarted EXIT",
        command,
    };
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

Result<void, HandoffError> TerminalHandoff::open(platform::DesktopServices& desktop,
                                                 const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const std::string& cwd,
                                                 const Environment& environment, const Host& host,
                                                 LateFailure failedLater) {
    const bool argumentsClean = std::none_of(arguments.begin(), arguments.end(),
                                             [](const std::string& a) { return hasNul(a); });
    if (!executable.starts_with('/') || !cwd.starts_with('/') || hasNul(executable) ||
        hasNul(cwd) || !argumentsClean) {
        return Failure{invalidFileName()};
    }
    auto exports = environmentExports(environment);
    if (!exports) {
        return Failure{std::move(exports).error()};
    }

    const std::string folder =
        host.temporaryFolder + "/" + std::string(folderPrefix) + upperCaseUUID();
    // mkdir never follows a link or reuses an existing folder, so the folder
    // is ours alone even in a shared temporary folder.
    if (g_mkdir(folder.c_str(), privateMode) != 0) {
        return Failure{fileSystemError(errnoText(folder))};
    }
    // The umask may have taken bits off; the folder gets exactly 0700.
    if (g_chmod(folder.c_str(), privateMode) != 0) {
        auto error = fileSystemError(errnoText(folder));
        removeFolder(folder);
        return Failure{std::move(error)};
    }

    const std::string script = folder + "/" + std::string(scriptName);
    const std::string text = scriptText(script, folder, executable, arguments, cwd, *exports, host);
    GError* error = nullptr;
    if (!g_file_set_contents_full(script.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, privateMode, &error)) {
        auto failure = fileSystemError(error->message);
        g_error_free(error);
        removeFolder(folder);
        return Failure{std::move(failure)};
    }
    if (g_chmod(script.c_str(), privateMode) != 0) {
        auto failure = fileSystemError(errnoText(script));
        removeFolder(folder);
        return Failure{std::move(failure)};
    }
    // The script removes itself before anything else, so a script still in
    // place when its terminal failed was never run: the hand-off did not
    // happen, and nothing of it may stay behind.
    auto terminalFailed = [folder, script,
                           failedLater = std::move(failedLater)](std::string description) {
        if (!g_file_test(script.c_str(), G_FILE_TEST_EXISTS)) {
            return;
        }
        removeFolder(folder);
        if (failedLater) {
            failedLater(terminalError(std::move(description)));
        }
    };
    if (auto opened = desktop.openInTerminal(script, std::move(terminalFailed)); !opened) {
        removeFolder(folder);
        return Failure{terminalError(opened.error())};
    }
    return {};
}

}  // namespace tessary::integrations
