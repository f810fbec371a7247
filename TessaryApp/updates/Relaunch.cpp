#include "updates/Relaunch.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "core/Log.h"
#include "updates/BundleLock.h"
#include "updates/Feed.h"
#include "updates/InstallMarker.h"

namespace tessary::updates {

namespace {

// Spawn attributes that start a program with no signal blocked and every
// signal at its default, whatever the app that quit had set for itself;
// `flags` adds to that (a session of its own, say). The caller destroys them.
void withDefaultSignals(posix_spawnattr_t& attributes, short flags) {
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(
        &attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

using namespace std::chrono_literals;

// The descriptor number the app finds its socket under.
constexpr int startedDescriptor = 3;

struct Launch {
    std::optional<pid_t> pid;
    std::optional<std::uint64_t> reportedBuild;
};

std::vector<std::string> withStartedDescriptor(const std::vector<std::string>& environment) {
    const std::string prefix = std::string(startedDescriptorVariable) + "=";
    std::vector<std::string> result;
    for (const auto& entry : environment)
        if (!entry.starts_with(prefix))
            result.push_back(entry);
    result.push_back(prefix + std::to_string(startedDescriptor));
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Reads the start report until the line ends, the peer closes, or time runs
// out.
std::optional<std::uint64_t> awaitReport(int fd, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (line.find('\n') == std::string::npos && line.size() < 64) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return std::nullopt;
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string_view text(line);
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos || !text.starts_with("started "))
        return std::nullopt;
    return parseBuildNumber(text.substr(8, newline - 8));
}

// Starts the app with the start report's socket and waits for the report.
Launch launchWatched(const std::filesystem::path& executable,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, std::chrono::seconds timeout) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return {};
    // dup2 onto the same number would keep close-on-exec set.
    if (sockets[1] == startedDescriptor) {
        const int moved = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, startedDescriptor + 1);
        ::close(sockets[1]);
        sockets[1] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], startedDescriptor);
    // The app that quit may have blocked or ignored signals for its own
    // reasons; the new app starts with the defaults.
    posix_spawnattr_t attributes;
    withDefaultSignals(attributes, 0);

    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto envp = withStartedDescriptor(environment);
    auto argvPointers = pointers(argv);
    auto envpPointers = pointers(envp);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes,
                                      argvPointers.data(), envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sockets[1]);
    if (spawned != 0) {
        ::close(sockets[0]);
        log::warning("update: the app could not be started: " + std::string(g_strerror(spawned)));
        return {};
    }
    Launch launch{pid, awaitReport(sockets[0], timeout)};
    ::close(sockets[0]);
    return launch;
}

// The supervisor must outlive what ends the app around it: a log-out sends
// SIGTERM to the session's programs, a terminal SIGINT or SIGHUP.
void ignoreEndingSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &ignore, nullptr);
}

// The environment without a start report's descriptor of this process's
// own, which the apps started later get afresh.
std::vector<std::string> withoutStartedDescriptor(const std::vector<std::string>& environment) {
    const std::string prefix = std::string(startedDescriptorVariable) + "=";
    std::vector<std::string> result;
    for (const auto& entry : environment)
        if (!entry.starts_with(prefix))
            result.push_back(entry);
    return result;
}

// Ends a process that did not start properly, and reaps it.
void stop(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return;
    ::kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

}  // namespace

RelaunchOutcome completeInstall(RelaunchPlan plan, const RelaunchOptions& options) {
    const auto executable = plan.bundle / "tessary-desktop";
    const Launch launched =
        launchWatched(executable, plan.arguments, plan.environment, options.startTimeout);
    if (launched.pid && launched.reportedBuild == plan.newBuild) {
        log::message("update: Tessary " + plan.newVersion +
                     " started; the previous version is removed");
        // The staging folder, and the old bundle in it, goes with the plan.
        return {RelaunchOutcome::Result::started, launched.pid, false};
    }

    if (launched.pid)
        stop(*launched.pid);
    // Another instance that runs from the new bundle (a launch in the gap
    // before the relaunch, say) shows that the new version starts; swapping
    // the folder away under it would leave it running on files that are
    // gone.
    auto alone = BundleLock::exclusive(plan.bundle);
    if (!alone && BundleLock::isHeld(plan.bundle)) {
        log::message("update: Tessary " + plan.newVersion +
                     " runs in another instance; the previous version is removed");
        return {RelaunchOutcome::Result::started, std::nullopt, false};
    }
    log::warning("update: Tessary " + plan.newVersion +
                 " did not start; putting the previous version back");
    if (!exchangeFolders(plan.bundle, plan.staging.bundle())) {
        // The staging folder now holds the only copy of the old app.
        plan.staging.keep();
        return {RelaunchOutcome::Result::stuck, std::nullopt, false};
    }
    if (options.recordRollback)
        options.recordRollback(plan.newVersion);
    // The lock goes with the failed bundle, now in the staging folder.
    if (alone)
        *alone = BundleLock{};
    const Launch restarted =
        launchWatched(executable, plan.arguments, plan.environment, options.startTimeout);
    return {RelaunchOutcome::Result::rolledBack, restarted.pid,
            restarted.reportedBuild == plan.oldBuild};
}

bool handOverInstall(RelaunchPlan& plan, const std::filesystem::path& supervisor) {
    // The lock goes to descriptor 3 of the supervisor; dup2 onto the same
    // number would keep close-on-exec set.
    int lock = plan.staging.lockDescriptor();
    int moved = -1;
    if (lock == startedDescriptor) {
        moved = ::fcntl(lock, F_DUPFD_CLOEXEC, startedDescriptor + 1);
        lock = moved;
    }
    if (lock < 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, lock, startedDescriptor);
    // A session of its own: the terminal or the process group the app ran in
    // may go away before the new app has started.
    posix_spawnattr_t attributes;
    withDefaultSignals(attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> argv{supervisor.string(), std::string(supervisorOption),
                                  plan.staging.path().string(), "--"};
    argv.insert(argv.end(), plan.arguments.begin(), plan.arguments.end());
    auto envp = withoutStartedDescriptor(plan.environment);
    auto argvPointers = pointers(argv);
    auto envpPointers = pointers(envp);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes,
                                      argvPointers.data(), envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (moved >= 0)
        ::close(moved);
    if (spawned != 0) {
        log::warning("update: the installation's supervisor could not be started: " +
                     std::string(g_strerror(spawned)));
        return false;
    }
    log::message("update: Tessary " + plan.newVersion + " is handed to its supervisor");
    // The supervisor holds the lock through its own descriptor now, and
    // removes the folder once it is done.
    plan.staging.keep();
    return true;
}

std::optional<int> superviseInstall(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment,
                                    const RelaunchOptions& options) {
    if (arguments.empty() || arguments.front() != supervisorOption)
        return std::nullopt;
    constexpr int usage = 2;
    if (arguments.size() < 3 || arguments[2] != "--")
        return usage;
    const std::filesystem::path staging = arguments[1];
    // Descriptor 3 must be the lock of that very folder.
    struct stat locked {};
    struct stat named {};
    if (::fstat(startedDescriptor, &locked) != 0 || !S_ISDIR(locked.st_mode) ||
        ::lstat(staging.c_str(), &named) != 0 || locked.st_dev != named.st_dev ||
        locked.st_ino != named.st_ino)
        return usage;
    ::fcntl(startedDescriptor, F_SETFD, FD_CLOEXEC);
    ignoreEndingSignals();
    const auto marker = readInstallMarker(staging);
    const auto bundle = marker ? staging.parent_path() / marker->bundleName : staging;
    auto folder = StagingFolder::adopt(staging, startedDescriptor);
    if (!marker || !holdsUnconfirmedInstall(bundle, staging)) {
        log::warning("update: no installation to finish in " + staging.string());
        folder.keep();
        return 1;
    }
    const auto outcome = completeInstall(
        RelaunchPlan{bundle, std::move(folder),
                     std::vector<std::string>(arguments.begin() + 3, arguments.end()),
                     withoutStartedDescriptor(environment), marker->newBuild, marker->newVersion,
                     marker->oldBuild},
        options);
    return outcome.result == RelaunchOutcome::Result::stuck ? 1 : 0;
}

bool resumeInterruptedInstall(const std::filesystem::path& bundle,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const RelaunchOptions& options) {
    for (const auto& path : stagingFolders(bundle)) {
        // A locked folder has its supervisor, or an updater at work.
        auto folder = StagingFolder::lockExisting(path);
        if (!folder)
            continue;
        const auto marker = readInstallMarker(path);
        if (!marker || !holdsUnconfirmedInstall(bundle, path)) {
            folder->keep();
            continue;
        }
        log::warning("update: the installation of Tessary " + marker->newVersion +
                     " was interrupted before it started; finishing it");
        ignoreEndingSignals();
        (void)completeInstall(RelaunchPlan{bundle, std::move(*folder), arguments,
                                           withoutStartedDescriptor(environment), marker->newBuild,
                                           marker->newVersion, marker->oldBuild},
                              options);
        return true;
    }
    return false;
}

StartupAnnouncement StartupAnnouncement::fromEnvironment() {
    const char* text = ::getenv(startedDescriptorVariable);
    if (!text)
        return {};
    const auto number = parseBuildNumber(text);
    ::unsetenv(startedDescriptorVariable);
    if (!number || *number < 3 || *number > 1024)
        return {};
    const int fd = static_cast<int>(*number);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return StartupAnnouncement(fd);
}

StartupAnnouncement::StartupAnnouncement(StartupAnnouncement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

StartupAnnouncement& StartupAnnouncement::operator=(StartupAnnouncement&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

StartupAnnouncement::~StartupAnnouncement() {
    if (fd_ >= 0)
        ::close(fd_);
}

void StartupAnnouncement::announce(std::string_view build) {
    if (fd_ < 0)
        return;
    const std::string line = "started " + std::string(build) + "\n";
    // MSG_NOSIGNAL: a watcher that is gone must not end this app.
    (void)::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    ::close(std::exchange(fd_, -1));
}

}  // namespace tessary::updates
