/*
 * Turns the arguments after the program name into a Command. parseCommandLine first tries each
 * fixed word sequence in table order, then hands anything whose first word is "desktop" to
 * parseDesktop, and otherwise fails naming that first word. Every error is a single message
 * string, and usageText supplies the text that goes with it.
 */
#include "CommandLine.h"

#include <array>
#include <initializer_list>

namespace tessary::engine {

namespace {

// The commands that take no value, spelled out word for word.
struct FixedCommand {
    // Compared against the whole argument list, not a prefix, so extra arguments after a fixed
    // command make it match nothing.
    std::initializer_list<std::string_view> words;
    CommandKind kind;
};

// The count 6 must grow with the entries, since more initializers than elements will not compile;
// "--help" and "-h" both map to help.
const std::array<FixedCommand, 6> fixedCommands = {{
    {{"--help"}, CommandKind::help},
    {{"-h"}, CommandKind::help},
    {{"telemetry", "status"}, CommandKind::telemetryStatus},
    {{"telemetry", "on"}, CommandKind::telemetryOn},
    {{"telemetry", "off"}, CommandKind::telemetryOff},
    {{"--internal-app-open"}, CommandKind::appOpen},
}};

// Equal length and every word equal in order; for example "telemetry on now" has three arguments
// against two words and fails at the size check.
bool matches(std::span<const std::string_view> arguments,
             std::initializer_list<std::string_view> words) {
    if (arguments.size() != words.size())
        return false;
    std::size_t index = 0;
    for (const auto word : words)
        if (arguments[index++] != word)
            return false;
    return true;
}

// Accepts only "--repo FOLDER" pairs, and a later pair replaces an earlier one: "--repo /a --repo
// /b" ends with repo "/b".
Result<Command> parseDesktop(std::span<const std::string_view> options) {
    Command command{CommandKind::desktop, {}};
    bool haveRepo = false;
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index] != "--repo")
            return fail("unknown option " + std::string(options[index]));
        if (index + 1 >= options.size())
            return fail(std::string("--repo needs a folder"));
        // The pre-increment consumes the folder, so the loop's own increment lands on the next
        // option.
        command.repo = std::string(options[++index]);
        haveRepo = true;
    }
    // "desktop" with no options never sets haveRepo, and "--repo" followed by an empty string is
    // refused the same way.
    if (!haveRepo || command.repo.empty())
        return fail(std::string("desktop needs --repo FOLDER"));
    return command;
}

}  // namespace

Result<Command> parseCommandLine(std::span<const std::string_view> arguments) {
    if (arguments.empty())
        return fail(std::string("no command given"));
    for (const auto& fixed : fixedCommands)
        if (matches(arguments, fixed.words))
            return Command{fixed.kind, {}};
    if (arguments.front() == "desktop")
        return parseDesktop(arguments.subspan(1));
    return fail("unknown command " + std::string(arguments.front()));
}

std::string_view usageText() {
    return "Usage:\n"
           "  tessary desktop --repo FOLDER   answer the desktop app's requests on standard\n"
           "                                  input, one JSON line each, for FOLDER\n"
           "  tessary telemetry status        print \"on\" or \"off\"\n"
           "  tessary telemetry on|off        change the usage telemetry setting\n"
           "  tessary --internal-app-open     record that the desktop app opened\n"
           "  tessary --help                  show this text\n"
           "\n"
           "Settings and generated pages live in TESSARY_HOME (default ~/.tessary).\n"
           "TESSARY_TELEMETRY_DISABLED=1 or DO_NOT_TRACK=1 keeps telemetry off.\n";
}

}  // namespace tessary::engine
