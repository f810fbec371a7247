/*
 * Runs the telemetry and app-open commands: each finds the home folder with tessaryHome, does one
 * read or write through the telemetry functions and reports on standard output and error,
 * returning 0 on success and 1 when the home or the storage fails.
 */
#include "OneShotCommands.h"

#include <iostream>

#include "Environment.h"

namespace tessary::engine {

namespace {

std::string_view word(TelemetryChoice choice) {
    return choice == TelemetryChoice::on ? "on" : "off";
}

}  // namespace

int runTelemetryStatus() {
    const auto home = tessaryHome();
    // Without a readable home nothing was ever switched on.
    const auto choice = home ? effectiveTelemetry(*home) : TelemetryChoice::off;
    std::cout << word(choice) << "\n";
    return 0;
}

int runTelemetryChange(TelemetryChoice choice) {
    if (choice == TelemetryChoice::on) {
        // The environment check comes before the home lookup, so a forced-off environment answers
        // "off" even without a usable home.
        if (const auto variable = telemetryForcedOffBy()) {
            std::cerr << "tessary: telemetry stays off because " << *variable
                      << " is set in this environment.\n";
            std::cout << "off\n";
            return 0;
        }
    }
    const auto home = tessaryHome();
    if (!home) {
        std::cerr << "tessary: could not save the telemetry setting: " << home.error() << "\n";
        return 1;
    }
    if (auto stored = storeTelemetry(*home, choice); !stored) {
        std::cerr << "tessary: could not save the telemetry setting: " << stored.error() << "\n";
        return 1;
    }
    // The printed word is read back through effectiveTelemetry rather than echoed from choice.
    std::cout << word(effectiveTelemetry(*home)) << "\n";
    return 0;
}

int runAppOpen() {
    const auto home = tessaryHome();
    if (!home) {
        std::cerr << "tessary: could not record the app opening: " << home.error() << "\n";
        return 1;
    }
    if (auto recorded = recordAppOpen(*home); !recorded) {
        std::cerr << "tessary: could not record the app opening: " << recorded.error() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tessary::engine
