// The reference engine: `tessary`, the program the desktop app runs.

#include <iostream>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "DesktopCommand.h"
#include "OneShotCommands.h"

int main(int argc, char** argv) {
    using namespace tessary::engine;
    // Skips the program name when argc is above zero; with argc 0 the list is empty.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto command = parseCommandLine(arguments);
    if (!command) {
        // A command line that does not parse prints the reason and the usage text to stderr and
        // exits with status 2.
        std::cerr << "tessary: " << command.error() << "\n\n" << usageText();
        return 2;
    }
    // Each command's runner supplies the process exit status.
    switch (command->kind) {
        case CommandKind::help:
            std::cout << usageText();
            return 0;
        case CommandKind::desktop:
            return runDesktop(command->repo);
        case CommandKind::telemetryStatus:
            return runTelemetryStatus();
        case CommandKind::telemetryOn:
            return runTelemetryChange(TelemetryChoice::on);
        case CommandKind::telemetryOff:
            return runTelemetryChange(TelemetryChoice::off);
        case CommandKind::appOpen:
            return runAppOpen();
    }
    // Reached only if kind holds a value none of the cases list; it gives the same status 2 as a
    // bad command line.
    return 2;
}
