#pragma once

// The app's software updater: checks the signed feed on a schedule and when
// the user asks, and takes an update from offer to relaunch through its user
// driver.
//
// One update cycle runs at a time: check, then (when an update is newer)
// offer, download, verification and unpacking, ready to install, install.
// The cycle ends when the user dismisses or skips it, an error is
// acknowledged, nothing newer is found, or the download is cancelled; a
// scheduled check finds no cycle running or waits for the next turn. An
// installed update ends the app: the updater swaps the bundles and hands the
// relaunch plan over, and the app quits and runs it (Relaunch.h).
//
// Stored state, under "Tessary." keys of the settings file:
//   Tessary.automaticallyChecksForUpdates  Bool, true when absent
//   Tessary.lastUpdateCheck                number, seconds since the epoch
//   Tessary.skippedUpdateBuild             text, the build the user skipped
//   Tessary.updateFeedPublished            number, the newest accepted feed's
//                                          "published" time
//   Tessary.updateRolledBack               text, a version that did not start
//                                          (shown once, then removed)
//
// Observers connect to `changed`, fired after canCheckForUpdates() or
// automaticallyChecksForUpdates() may have changed. Main thread only.

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Lifetime.h"
#include "core/Result.h"
#include "core/Scheduler.h"
#include "platform/Defaults.h"
#include "updates/BundleArchive.h"
#include "updates/BundleLock.h"
#include "updates/FeedEvaluation.h"
#include "updates/HttpsClient.h"
#include "updates/Installation.h"
#include "updates/Relaunch.h"
#include "updates/UpdateConfiguration.h"
#include "updates/UserDriver.h"

namespace tessary::updates {

struct UpdaterKeys {
    static constexpr const char* automatic = "Tessary.automaticallyChecksForUpdates";
    static constexpr const char* lastCheck = "Tessary.lastUpdateCheck";
    static constexpr const char* skippedBuild = "Tessary.skippedUpdateBuild";
    static constexpr const char* feedPublished = "Tessary.updateFeedPublished";
    static constexpr const char* rolledBack = "Tessary.updateRolledBack";
};

struct UpdaterTiming {
    // The first scheduled check waits at least this long after start-up, so
    // it never competes with the app's own start.
    std::chrono::milliseconds firstCheckDelay = std::chrono::minutes(1);
    std::chrono::milliseconds interval = std::chrono::hours(24);
};

struct UpdaterLimits {
    std::uint64_t feedBytes = 1u << 20;
    std::uint64_t signatureBytes = 1024;
    std::uint64_t archiveBytes = 1ull << 30;
    UnpackLimits unpacked;
    // For the feed and its signature, each; the archive has only the
    // client's inactivity time-out, as a large download may take long.
    std::chrono::seconds feedDeadline{60};
};

struct UpdaterEnvironment {
    core::Scheduler& scheduler;
    platform::Defaults& defaults;
    HttpsClient& client;
    // Seconds since the Unix epoch.
    std::function<std::int64_t()> wallClock = {};
    std::string architecture = hostArchitecture();
    UpdaterTiming timing = {};
    UpdaterLimits limits = {};
    // The app's own arguments (without the program), for the relaunch.
    std::vector<std::string> arguments = {};
    // Takes the plan once the new bundle is in place; the app then quits
    // through its normal path and runs the plan.
    std::function<void(RelaunchPlan)> relaunch = {};
};

class Updater {
  public:
    // Updates `applicationBundle`, reading the configuration of `hostBundle`
    // (the same bundle for this app).
    Updater(HostBundle hostBundle, HostBundle applicationBundle, UserDriver& userDriver,
            UpdaterEnvironment environment);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Starts scheduled checks; fails when updates cannot work here at all.
    // It holds the bundle's shared lock from then on, and removes what
    // interrupted updates left beside the bundle.
    [[nodiscard]] Status start();

    // A check the user asked for. While an update found by a scheduled check
    // waits to be shown, this shows it instead.
    void checkForUpdates();
    [[nodiscard]] bool canCheckForUpdates() const;
    [[nodiscard]] bool automaticallyChecksForUpdates() const { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool enabled);

    sigc::signal<void()> changed;

    // The last error of a cycle, shown or not (scheduled checks fail
    // quietly); for the log and tests.
    [[nodiscard]] const std::optional<UpdateError>& lastError() const { return lastError_; }
    [[nodiscard]] bool sessionInProgress() const { return session_ != nullptr; }

  private:
    enum class Stage { checking, offered, downloading, extracting, ready, installing, notice };
    struct Session;
    struct Unpacking;

    void scheduledCheck();
    void scheduleNext();
    void begin(bool userInitiated);
    void fetchSignature();
    void evaluate(std::optional<std::string> signature);
    void chose(UpdateChoice choice);
    void download();
    void downloaded(Result<std::uint64_t, UpdateError> received);
    void unpacked(Result<void, UpdateError> outcome);
    void readyAnswered(UpdateChoice choice);
    void install();
    void cycleFailed(const UpdateError& error);
    void end();
    void publish();
    // A callback that runs only while this updater and this cycle last.
    template <class F>
    auto forSession(F f);

    HostBundle host_;
    HostBundle application_;
    UserDriver& driver_;
    UpdaterEnvironment environment_;
    std::optional<UpdateConfiguration> configuration_;
    std::optional<std::uint64_t> runningBuild_;
    bool started_ = false;
    bool automatic_ = true;
    std::unique_ptr<Session> session_;
    std::uint64_t sessionNumber_ = 0;
    core::TimerHandle timer_;
    std::optional<UpdateError> lastError_;
    // This app's shared hold on its bundle, taken at start; an installation
    // needs it alone.
    BundleLock bundleLock_;
    core::Lifetime lifetime_;
};

}  // namespace tessary::updates
