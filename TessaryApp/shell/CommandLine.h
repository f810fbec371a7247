#pragma once

// The app's command line: its options and the environment variables that
// change what it does, each described once in a table that the parser and
// the help text both read. A new option is a new row.
//
// "--help" and "--version" are answered before anything of the desktop
// starts (no display, no session bus, no running instance is asked), and a
// command line the app cannot read ends the process with the usage and exit
// status 2, as command-line programs do.

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace tessary::core {
struct BundleInfo;
}

namespace tessary::shell {

// What the process does once its command line is read.
enum class CommandLineAction { run, help, version };

// Turns on the automation mode: the window's web view accepts a WebDriver
// session. Off unless the command line names it.
inline constexpr std::string_view automationOption = "--automation";

struct CommandLineOption {
    std::string_view name;       // "--repo"
    std::string_view shortName;  // "-h", or empty
    std::string_view valueName;  // "FOLDER"; empty for an option without a value
    std::string_view help;
    // run: the app runs with the option (and its value, when it takes one).
    CommandLineAction action;
};

inline constexpr std::array<CommandLineOption, 5> commandLineOptions{{
    {"--repo", "", "FOLDER",
     "open FOLDER; while Tessary runs already, in a new window with an engine of its own, "
     "or in the window that has it open already",
     CommandLineAction::run},
    {"--bridge", "", "ENGINE", "run the engine program ENGINE instead of the bundled one",
     CommandLineAction::run},
    // WebKitGTK's WebDriver server starts the program it drives with this
    // very flag, so the option is both the explicit switch and what the
    // server passes.
    {automationOption, "", "",
     "let a WebDriver server (WebKitWebDriver) drive the window, for end-to-end tests",
     CommandLineAction::run},
    {"--version", "", "", "print the version and exit", CommandLineAction::version},
    {"--help", "-h", "", "show this help and exit", CommandLineAction::help},
}};

struct EnvironmentVariable {
    std::string_view name;
    std::string_view help;
};

inline constexpr std::array<EnvironmentVariable, 7> environmentVariables{{
    {"TESSARY_HOME",
     "the engine's home (default ~/.tessary); also the folder opened when no --repo is given and "
     "none is remembered"},
    {"TESSARY_DISABLE_DMABUF",
     "1 turns off WebKitGTK's DMABUF renderer, for graphics drivers "
     "that leave the window blank"},
    {"TERMINAL",
     "the terminal program for hand-offs, tried before x-terminal-emulator, "
     "gnome-terminal, konsole and xterm"},
    {"XDG_CONFIG_HOME",
     "where the settings (tessary/defaults.json) and the login item "
     "(autostart/) are kept (default ~/.config)"},
    {"G_MESSAGES_DEBUG",
     "Tessary (or all) adds the details to the log on standard error or in "
     "the journal"},
    {"TESSARY_TELEMETRY_DISABLED",
     "passed to the engine: any value but empty, 0, false, no or off "
     "keeps usage telemetry off"},
    {"DO_NOT_TRACK", "passed to the engine: 1 keeps usage telemetry off"},
}};

struct ParsedCommandLine {
    CommandLineAction action = CommandLineAction::run;
    // The program name followed by each option the app runs with, once and
    // in its separate form ("--repo", "FOLDER"), whichever way it was given,
    // and each switch without a value ("--automation") once; this is what
    // the store, the bridge and the shell read their options from.
    std::vector<std::string> arguments;
};

// Reads `arguments` (program name first). Options take their value from the
// next argument or after "=" ("--repo=FOLDER"); given twice, the later one
// counts. One argument that is no option is the folder, as "--repo" would
// give it ("--" ends the options, for a folder whose name starts with a
// dash). "--help" wins over "--version", which wins over running. Anything
// else, an unknown option, a missing value, a value for an option without
// one, a second folder or a folder given both ways, fails with a sentence
// saying which.
[[nodiscard]] Result<ParsedCommandLine> parseCommandLine(const std::vector<std::string>& arguments);

// Whether the app's arguments (as parseCommandLine leaves them) turn the
// automation mode on.
[[nodiscard]] bool automationRequested(const std::vector<std::string>& arguments);

// "Usage: tessary-desktop [OPTION…] [FOLDER]" and the line that points to --help.
[[nodiscard]] std::string usageText();
// The usage, every option and every environment variable of the tables.
[[nodiscard]] std::string helpText();
// "Tessary 0.1.0": the bundle's display name and version.
[[nodiscard]] std::string versionText(const core::BundleInfo& info);

// Answers what the command line asks before the app starts. Returns the
// process's exit status when it should end here (0 after --help or
// --version, 2 for a command line it cannot read, with the reason and the
// usage on `errors`); otherwise returns nothing and leaves the app's
// arguments in `arguments`.
[[nodiscard]] std::optional<int> answerCommandLine(std::vector<std::string>& arguments,
                                                   const std::filesystem::path& bundleDirectory,
                                                   std::ostream& output, std::ostream& errors);

}  // namespace tessary::shell
