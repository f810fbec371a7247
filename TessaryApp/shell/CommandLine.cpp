/*
 * Turns the process's arguments into one of three actions and, for a run, into a rebuilt argument
 * list, all driven by the commandLineOptions table. parseCommandLine scans the arguments once,
 * collecting values and switches keyed by their table row, then rebuilds the list in table order;
 * automationRequested reads that rebuilt form back. helpText lays both tables out in aligned,
 * wrapped columns through appendRows. answerCommandLine ties these together: it prints help,
 * version or the error with the usage, and only on a run overwrites the caller's arguments.
 */
#include "shell/CommandLine.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "core/BundleInfo.h"

namespace tessary::shell {

namespace {

constexpr std::string_view programName = "tessary-desktop";
constexpr int usageError = 2;

// Matches a long name, or a short one when the row has any; without the empty check an empty name
// would match every row that has no short form.
const CommandLineOption* findOption(std::string_view name) {
    for (const auto& option : commandLineOptions)
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    return nullptr;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The left column of the help: "-h, --help" or "    --repo FOLDER".
std::string optionColumn(const CommandLineOption& option) {
    // Rows without a short form get four spaces, so their long names line up under the one after
    // "-h, ".
    std::string column = option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
    column += option.name;
    if (!option.valueName.empty())
        column += " " + std::string(option.valueName);
    return column;
}

constexpr std::size_t lineWidth = 79;

// Rows of "  NAME  help" with the help texts lined up after the widest name
// and wrapped at word breaks to fit a terminal of 80 columns.
void appendRows(std::string& text,
                const std::vector<std::pair<std::string, std::string_view>>& rows) {
    // With the table as it stands the widest column is "    --bridge ENGINE" at 19 characters, so
    // the help texts start at column 23.
    std::size_t width = 0;
    for (const auto& [name, help] : rows)
        width = std::max(width, name.size());
    const std::size_t indent = 2 + width + 2;
    for (const auto& [name, help] : rows) {
        std::string line = "  " + name + std::string(width - name.size() + 2, ' ');
        bool lineHasWords = false;
        std::size_t start = 0;
        while (start < help.size()) {
            // A word with no space after it gives npos, clamped to the text's end, so the last
            // word is taken and start then moves past the end to stop the loop.
            const auto end = std::min(help.find(' ', start), help.size());
            const auto word = help.substr(start, end - start);
            // A break comes only before a line's second or later word, so every line holds at
            // least one word and a word longer than the room left overflows the width rather than
            // looping.
            if (lineHasWords && line.size() + 1 + word.size() > lineWidth) {
                text += line + "\n";
                line = std::string(indent, ' ');
                lineHasWords = false;
            }
            line += (lineHasWords ? " " : "") + std::string(word);
            lineHasWords = true;
            start = end + 1;
        }
        text += line + "\n";
    }
}

}  // namespace

Result<ParsedCommandLine> parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    // An empty vector still yields a program name, so the result always starts with one.
    parsed.arguments.push_back(arguments.empty() ? std::string(programName) : arguments.front());
    // Kept by the option's row, so a repeated option keeps its later value
    // and the app's arguments come out in the table's order.
    std::map<const CommandLineOption*, std::string> values;
    std::set<const CommandLineOption*> switches;
    bool help = false;
    bool version = false;

    // A folder may also be given as it is, as most desktop programs take the
    // file they open; "--" ends the options, for a folder whose name starts
    // with a dash.
    const CommandLineOption* folderOption = findOption("--repo");
    std::optional<std::string> bareFolder;
    bool optionsEnded = false;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // After "--" every argument counts as the folder; a lone "-" is always refused, as is any
        // second folder.
        if (optionsEnded || !argument.starts_with('-') || argument == "-") {
            if (bareFolder || argument == "-")
                return fail("unexpected argument " + quoted(argument) +
                            "; Tessary opens one folder at a time");
            bareFolder = std::string(argument);
            continue;
        }
        // Only long options split at "="; "-h=x" stays whole and fails as an unknown option.
        const auto equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string_view name = argument.substr(0, equals);
        const CommandLineOption* option = findOption(name);
        if (!option)
            return fail("unknown option " + quoted(name));

        if (option->valueName.empty()) {
            if (equals != std::string_view::npos)
                return fail("option " + quoted(name) + " takes no value");
            // Help and version are only remembered, never passed on; a switch given twice keeps
            // one set entry.
            help = help || option->action == CommandLineAction::help;
            version = version || option->action == CommandLineAction::version;
            if (option->action == CommandLineAction::run)
                switches.insert(option);
            continue;
        }
        if (equals != std::string_view::npos) {
            values[option] = std::string(argument.substr(equals + 1));
        } else if (index + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with a dash, and index
            // skips it: "--repo --help" opens a folder named "--help".
            values[option] = arguments[++index];
        } else {
            return fail("option " + quoted(name) + " needs a value: " + std::string(name) + " " +
                        std::string(option->valueName));
        }
    }

    if (bareFolder) {
        // A bare folder and --repo together fail even when they name the same folder.
        if (values.contains(folderOption))
            return fail("the folder is given twice: as " + quoted(std::string_view(*bareFolder)) +
                        " and with " + "--repo " + quoted(std::string_view(values[folderOption])));
        values[folderOption] = *bareFolder;
    }

    parsed.action = help      ? CommandLineAction::help
                    : version ? CommandLineAction::version
                              : CommandLineAction::run;
    // The rebuilt list follows the table, not the command line: "--automation --repo=x" gives the
    // program name, "--repo", "x", "--automation".
    for (const auto& option : commandLineOptions) {
        if (const auto given = values.find(&option); given != values.end()) {
            parsed.arguments.emplace_back(option.name);
            parsed.arguments.push_back(given->second);
        }
        if (switches.contains(&option))
            parsed.arguments.emplace_back(option.name);
    }
    return parsed;
}

bool automationRequested(const std::vector<std::string>& arguments) {
    // The program name comes first; a folder named "--automation" given to
    // --repo is a value, not the switch.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        // A value-taking option skips its next argument, so the program name, "--repo",
        // "--automation" returns false.
        if (arguments[index] == automationOption)
            return true;
        const CommandLineOption* option = findOption(arguments[index]);
        if (option && !option->valueName.empty())
            ++index;
    }
    return false;
}

std::string usageText() {
    return "Usage: " + std::string(programName) + " [OPTION\u2026] [FOLDER]\n" + "Try '" +
           std::string(programName) + " --help' for more information.\n";
}

std::string helpText() {
    std::string text = "Usage: " + std::string(programName) + " [OPTION\u2026] [FOLDER]\n";
    text += "Runs the Tessary engine in a folder and shows its workspace in one window.\n";
    text += "A FOLDER given on its own is opened as with --repo FOLDER.\n\n";
    text += "Options:\n";
    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const auto& option : commandLineOptions)
        rows.emplace_back(optionColumn(option), option.help);
    appendRows(text, rows);

    text += "\nEnvironment:\n";
    rows.clear();
    for (const auto& variable : environmentVariables)
        rows.emplace_back(std::string(variable.name), variable.help);
    appendRows(text, rows);
    return text;
}

std::string versionText(const core::BundleInfo& info) {
    return info.displayName() + " " + info.version() + "\n";
}

std::optional<int> answerCommandLine(std::vector<std::string>& arguments,
                                     const std::filesystem::path& bundleDirectory,
                                     std::ostream& output, std::ostream& errors) {
    auto parsed = parseCommandLine(arguments);
    if (!parsed) {
        // The reason goes to errors ahead of the usage, prefixed by the program name.
        errors << programName << ": " << parsed.error() << "\n" << usageText();
        return usageError;
    }
    switch (parsed->action) {
        case CommandLineAction::help:
            output << helpText();
            return 0;
        case CommandLineAction::version:
            // The bundle's info is loaded only when the version is asked for.
            output << versionText(core::BundleInfo::load(bundleDirectory));
            return 0;
        case CommandLineAction::run:
            break;
    }
    // The caller's arguments are replaced only on a run; on help, version or failure they stay as
    // given.
    arguments = std::move(parsed->arguments);
    return std::nullopt;
}

}  // namespace tessary::shell
