// The three processes of an installation's last step, as the app plays them,
// in a program of its own so that the relaunch tests can start and kill each
// one for real:
//
//   --complete-update STAGING -- ARGS   the supervisor (what the app runs)
//   --hand-over BUNDLE STAGING          the app that installed and quits: it
//                                       hands the relaunch to a supervisor
//                                       (this program), prints "handed" and
//                                       waits to be ended
//   --resume BUNDLE                     the app's next start; exits 0 when it
//                                       finished an interrupted installation,
//                                       3 when there was none
//
// A roll-back is recorded by appending the failed version to the file named
// by TESSARY_TEST_ROLLBACK_RECORD; the start time-out is five seconds.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "updates/InstallMarker.h"
#include "updates/Relaunch.h"

extern char** environ;

namespace {

using namespace tessary::updates;

std::vector<std::string> environment() {
    std::vector<std::string> values;
    for (char** entry = environ; entry && *entry; ++entry)
        values.emplace_back(*entry);
    return values;
}

RelaunchOptions options() {
    const char* record = std::getenv("TESSARY_TEST_ROLLBACK_RECORD");
    return {
        .startTimeout = std::chrono::seconds(5),
        .recordRollback =
            [record](const std::string& version) {
                if (record)
                    std::ofstream(record, std::ios::app) << version << "\n";
            },
    };
}

int handOver(const std::filesystem::path& bundle, const std::filesystem::path& stagingPath) {
    auto staging = StagingFolder::lockExisting(stagingPath);
    const auto marker = readInstallMarker(stagingPath);
    if (!staging || !marker)
        return 2;
    RelaunchPlan plan{bundle,          std::move(*staging), {},
                      environment(),   marker->newBuild,    marker->newVersion,
                      marker->oldBuild};
    if (!handOverInstall(plan, "/proc/self/exe"))
        return 1;
    std::printf("handed\n");
    std::fflush(stdout);
    while (true)
        ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 3 && arguments[0] == "--hand-over")
        return handOver(arguments[1], arguments[2]);
    if (arguments.size() == 2 && arguments[0] == "--resume")
        return resumeInterruptedInstall(arguments[1], {}, environment(), options()) ? 0 : 3;
    return superviseInstall(arguments, environment(), options()).value_or(2);
}
