#pragma once

// The last step of an installation, after the app has quit: start the new
// app, and put the old one back if the new one does not start.
//
// "Started" means the new app's main window was shown: the app reports it
// through a socket handed to it as descriptor TESSARY_UPDATE_STARTED_FD, by
// writing "started <build>\n" with the build of its own Info.json. A new app
// that exits first, closes the socket without that line, reports another
// build, or says nothing within the start time-out has not started: it is
// stopped, the folders are swapped back, the failure is recorded for the old
// app to show, and the old app is started again. Only once the new app has
// started is the old bundle removed.
//
// This runs without a main loop, in a supervisor process of its own that the
// app starts as it quits (handOverInstall), so that the app's own files and
// name on the bus are free before the new app starts, and so that ending the
// app (a log-out's SIGTERM, a SIGKILL) while the new one starts cannot lose
// the way back. The supervisor ignores the signals that end a session's
// programs politely. Should it end anyway, the installation's marker
// (InstallMarker.h) is still there: the next start of the app, from the
// bundle's path, finds the unconfirmed installation and becomes its
// supervisor (resumeInterruptedInstall).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/Installation.h"

namespace tessary::updates {

inline constexpr const char* startedDescriptorVariable = "TESSARY_UPDATE_STARTED_FD";

// What the updater hands over once the new bundle is in place.
struct RelaunchPlan {
    std::filesystem::path bundle;          // holds the new bundle now
    StagingFolder staging;                 // holds the old bundle, at staging.bundle()
    std::vector<std::string> arguments;    // for the app, after the program
    std::vector<std::string> environment;  // "NAME=value"
    std::uint64_t newBuild = 0;
    std::string newVersion;
    std::uint64_t oldBuild = 0;
};

struct RelaunchOptions {
    std::chrono::seconds startTimeout{60};
    // Called once the old bundle is back and before it starts again, with
    // the version that failed; the app records it to tell the user.
    std::function<void(const std::string& failedVersion)> recordRollback;
};

struct RelaunchOutcome {
    enum class Result {
        started,     // the new app runs; the old bundle is gone
        rolledBack,  // the old bundle is back and was started again
        stuck,       // the new bundle did not start and could not be swapped back
    };
    Result result = Result::stuck;
    // The app process that runs now, if any (the new one, or the old one
    // started again); it is not waited for.
    std::optional<pid_t> pid;
    // Whether the app started again after a roll-back reported its start.
    bool restartedAppStarted = false;
};

[[nodiscard]] RelaunchOutcome completeInstall(RelaunchPlan plan, const RelaunchOptions& options);

// The command-line option that makes the app's program the supervisor of an
// installation: "--complete-update STAGING -- ARGUMENTS...", with the staging
// folder's lock on descriptor 3.
inline constexpr std::string_view supervisorOption = "--complete-update";

// Starts `supervisor` (the quitting app's own program) as the installation's
// supervisor in a session of its own, hands it the staging folder's lock and
// returns true; the supervisor then owns the staging folder. False, with the
// plan untouched, when it could not be started.
[[nodiscard]] bool handOverInstall(RelaunchPlan& plan, const std::filesystem::path& supervisor);

// The supervisor's side: `arguments` after the program name. The exit status
// (0 when an app runs at the end), or nothing when the arguments do not ask
// for a supervisor. The process ignores SIGTERM, SIGINT and SIGHUP from then
// on; the apps it starts get the default handling.
[[nodiscard]] std::optional<int> superviseInstall(const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment,
                                                  const RelaunchOptions& options);

// At the app's start: when an earlier installation put a new version at the
// bundle's path and ended before that version showed it starts, this process
// becomes its supervisor: it starts the app with these arguments and waits
// for the report, or puts the previous version back. True when it did (the
// process then ignores SIGTERM, SIGINT and SIGHUP, as the supervisor does),
// and the caller then ends; false when there was nothing to finish.
[[nodiscard]] bool resumeInterruptedInstall(const std::filesystem::path& bundle,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment,
                                            const RelaunchOptions& options);

// The new app's side: the descriptor taken from the environment at start-up
// (so no child process inherits it), and the report once the window shows.
class StartupAnnouncement {
  public:
    StartupAnnouncement() = default;
    // Takes the variable out of the environment; nothing to announce when it
    // is absent or does not name a socket.
    [[nodiscard]] static StartupAnnouncement fromEnvironment();
    StartupAnnouncement(StartupAnnouncement&& other) noexcept;
    StartupAnnouncement& operator=(StartupAnnouncement&& other) noexcept;
    ~StartupAnnouncement();

    // Reports the start once; later calls do nothing.
    void announce(std::string_view build);

  private:
    explicit StartupAnnouncement(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tessary::updates
