// The last step of an installation, with scripted apps: the new app reports
// its start, or does not and the old bundle is swapped back and started.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "TestFolder.h"
#include "UpdateFixtures.h"
#include "updates/BundleLock.h"
#include "updates/InstallMarker.h"
#include "updates/Relaunch.h"

namespace tessary::updates {
namespace {

using namespace std::chrono_literals;
using Result = RelaunchOutcome::Result;

// The old app reports its start as a working app does, then runs on.
constexpr const char* oldApp = R"(echo "started 100" >&3; exec sleep 60)";

void end(const std::optional<pid_t>& pid) {
    if (!pid)
        return;
    ::kill(*pid, SIGKILL);
    int status = 0;
    ::waitpid(*pid, &status, 0);
}

TEST(Relaunch, KeepsTheNewAppOnlyWhenItReportsItsStart) {
    struct Case {
        const char* name;
        const char* newApp;
        Result result;
    };
    const Case cases[] = {
        {"reports its build", R"(echo "started 200" >&3; exec sleep 60)", Result::started},
        {"exits at once", "exit 3", Result::rolledBack},
        {"reports another build", R"(echo "started 150" >&3; exec sleep 60)", Result::rolledBack},
        {"closes the report unsaid", "exec 3>&-; exec sleep 60", Result::rolledBack},
        {"says nothing in time", "exec sleep 60", Result::rolledBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tessary::testing::TestFolder folder;
        const std::filesystem::path bundle = std::filesystem::path(folder.path()) / "Tessary";
        testing::writeBundle(bundle, "200", "2.0", c.newApp);
        // The state right after the swap: the old bundle in the staging folder.
        auto staging = StagingFolder::create(bundle);
        ASSERT_TRUE(staging);
        testing::writeBundle(staging->bundle(), "100", "1.0", oldApp);
        const auto stagingPath = staging->path();

        std::vector<std::string> rolledBack;
        const auto outcome = completeInstall(
            RelaunchPlan{bundle,
                         std::move(*staging),
                         {"--repo", "/work/repo"},
                         {"PATH=/usr/bin:/bin"},
                         200,
                         "2.0",
                         100},
            {.startTimeout = 3s,
             .recordRollback = [&](const std::string& v) { rolledBack.push_back(v); }});
        EXPECT_EQ(outcome.result, c.result);
        ASSERT_TRUE(outcome.pid) << "an app runs either way";
        EXPECT_FALSE(std::filesystem::exists(stagingPath)) << "one bundle is left";
        if (c.result == Result::started) {
            EXPECT_EQ(HostBundle::load(bundle).build(), 200u);
            EXPECT_TRUE(rolledBack.empty());
        } else {
            EXPECT_EQ(HostBundle::load(bundle).build(), 100u) << "the old bundle is back";
            EXPECT_TRUE(outcome.restartedAppStarted);
            EXPECT_EQ(rolledBack, std::vector<std::string>{"2.0"});
        }
        end(outcome.pid);
    }
}

TEST(Relaunch, TheAppReportsItsStartOnlyThroughASocketItWasGiven) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ::setenv(startedDescriptorVariable, std::to_string(sockets[1]).c_str(), 1);
    auto announcement = StartupAnnouncement::fromEnvironment();
    EXPECT_EQ(::getenv(startedDescriptorVariable), nullptr) << "no child inherits it";
    announcement.announce("200");
    announcement.announce("200");
    char buffer[64] = {};
    EXPECT_EQ(
        std::string(buffer, static_cast<std::size_t>(::read(sockets[0], buffer, sizeof buffer))),
        "started 200\n");
    EXPECT_EQ(::read(sockets[0], buffer, sizeof buffer), 0) << "reported once, then closed";
    ::close(sockets[0]);

    // A descriptor that is not a socket (standard output, say) is left alone.
    ::setenv(startedDescriptorVariable, "1", 1);
    StartupAnnouncement::fromEnvironment().announce("200");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::setenv(startedDescriptorVariable, std::to_string(pipe[1]).c_str(), 1);
    StartupAnnouncement::fromEnvironment().announce("200");
    ::close(pipe[1]);
    EXPECT_EQ(::read(pipe[0], buffer, sizeof buffer), 0);
    ::close(pipe[0]);
}

TEST(Relaunch, KeepsANewVersionThatAnotherInstanceRunsFrom) {
    // A launch in the gap before the relaunch runs the new version from the
    // bundle; the relaunched app, which says nothing, must not have the
    // folder swapped away under that instance.
    tessary::testing::TestFolder folder;
    const std::filesystem::path bundle = std::filesystem::path(folder.path()) / "Tessary";
    testing::writeBundle(bundle, "200", "2.0", "exit 3");
    auto staging = StagingFolder::create(bundle);
    ASSERT_TRUE(staging);
    testing::writeBundle(staging->bundle(), "100", "1.0", oldApp);
    const auto stagingPath = staging->path();
    auto otherInstance = BundleLock::shared(bundle);
    ASSERT_TRUE(otherInstance);

    std::vector<std::string> rolledBack;
    const auto outcome = completeInstall(
        RelaunchPlan{bundle, std::move(*staging), {}, {"PATH=/usr/bin:/bin"}, 200, "2.0", 100},
        {.startTimeout = 3s,
         .recordRollback = [&](const std::string& v) { rolledBack.push_back(v); }});
    EXPECT_EQ(outcome.result, Result::started);
    EXPECT_EQ(HostBundle::load(bundle).build(), 200u);
    EXPECT_FALSE(std::filesystem::exists(stagingPath));
    EXPECT_TRUE(rolledBack.empty());
    end(outcome.pid);
}

// ---- An installation interrupted: the app, its supervisor, a power cut ----

// Waits for a condition, looking ten times a second, up to a minute.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Bundles whose apps note their process in a file and report (or not) as the
// scripts say, around one installation's staging folder.
struct Interrupted {
    Interrupted() { testing::writeFile(root / "rolled-back", ""); }
    ~Interrupted() {
        // The apps and the processes of the installation end with the test.
        for (const auto& list : {"new-apps", "old-apps", "processes"}) {
            std::istringstream pids(testing::readFile(root / list));
            for (pid_t pid = 0; pids >> pid;)
                ::kill(pid, SIGKILL);
        }
    }

    std::string app(const char* list, const std::string& then) const {
        return "echo $$ >> '" + (root / list).string() + "'; " + then;
    }
    std::string newApp(const std::string& then) const { return app("new-apps", then); }
    std::string oldApp() const {
        return app("old-apps", R"(echo "started 100" >&3; exec sleep 60)");
    }

    // The bundle's path and a staging folder with the installation's marker;
    // the folder is left unlocked, as a process that ended leaves it.
    void stage(const std::string& atPath, const std::string& atPathApp,
               const std::string& inStaging, const std::string& inStagingApp) {
        testing::writeBundle(bundle, atPath, atPath == "100" ? "1.0" : "2.0", atPathApp);
        auto folder = StagingFolder::create(bundle);
        ASSERT_TRUE(folder);
        testing::writeBundle(folder->bundle(), inStaging, inStaging == "100" ? "1.0" : "2.0",
                             inStagingApp);
        ASSERT_TRUE(writeInstallMarker(folder->path(), {"Tessary", 200, "2.0", 100}));
        staging = folder->path();
        folder->keep();
    }
    // Right after the swap: the new version at the path, the old one staged.
    void swapped(const std::string& then) { stage("200", newApp(then), "100", oldApp()); }

    // Starts the fixture program with these arguments; its standard output
    // comes back through `output`.
    pid_t fixture(const std::vector<std::string>& arguments, int* output = nullptr) {
        int pipe[2];
        EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        std::vector<std::string> argv{TESSARY_INSTALL_SUPERVISOR};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> argvPointers;
        for (auto& argument : argv)
            argvPointers.push_back(argument.data());
        argvPointers.push_back(nullptr);
        std::vector<char*> envPointers;
        for (auto& entry : environment)
            envPointers.push_back(entry.data());
        envPointers.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                envPointers.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (output)
            *output = pipe[0];
        else
            ::close(pipe[0]);
        std::ofstream(root / "processes", std::ios::app) << pid << "\n";
        return pid;
    }

    // The app that installed hands the relaunch over; its process, once it has.
    pid_t handOver() {
        int output = -1;
        const pid_t pid = fixture({"--hand-over", bundle.string(), staging.string()}, &output);
        char line[16] = {};
        EXPECT_GT(::read(output, line, sizeof line - 1), 0);
        EXPECT_EQ(std::string(line), "handed\n");
        ::close(output);
        return pid;
    }

    // The next start of the app: whether it finished an installation.
    bool nextStart() {
        const pid_t pid = fixture({"--resume", bundle.string()});
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
            << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    [[nodiscard]] bool started(const char* list) const {
        return !testing::readFile(root / list).empty();
    }
    [[nodiscard]] std::string rolledBack() const { return testing::readFile(root / "rolled-back"); }
    [[nodiscard]] std::optional<std::uint64_t> buildAtPath() const {
        return HostBundle::load(bundle).build();
    }

    tessary::testing::TestFolder folder;
    std::filesystem::path root{folder.path()};
    std::filesystem::path bundle = root / "Tessary";
    std::filesystem::path staging;
    std::vector<std::string> environment{
        "PATH=/usr/bin:/bin", "TESSARY_TEST_ROLLBACK_RECORD=" + (root / "rolled-back").string()};
};

// The app that installed hands the relaunch to its supervisor and is then
// ended while the new version starts, as a log-out or a kill ends it; the
// supervisor still puts the previous version back.
TEST(Relaunch, TheRollBackSurvivesTheEndOfTheAppThatInstalled) {
    struct Case {
        const char* name;
        int signal;
        const char* newApp;
    };
    const Case cases[] = {
        {"SIGTERM, the new version exits at once", SIGTERM, "exit 3"},
        {"SIGKILL, the new version exits at once", SIGKILL, "exit 3"},
        {"SIGTERM, the new version says nothing", SIGTERM, "exec sleep 60"},
        {"SIGKILL, the new version says nothing", SIGKILL, "exec sleep 60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interrupted s;
        ASSERT_NO_FATAL_FAILURE(s.swapped(c.newApp));
        const pid_t app = s.handOver();
        ::kill(app, c.signal);
        int status = 0;
        ::waitpid(app, &status, 0);
        EXPECT_TRUE(eventually([&] {
            return s.buildAtPath() == 100u && !std::filesystem::exists(s.staging) &&
                   s.rolledBack() == "2.0\n";
        })) << "build "
            << s.buildAtPath().value_or(0) << ", rolled back: " << s.rolledBack();
        EXPECT_TRUE(eventually([&] { return s.started("old-apps"); }))
            << "the previous app started again";
    }
}

// Whatever ended an installation, the next start of the app (from the
// bundle's path, so of whichever version is there) finishes it: it
// supervises a new version that has not yet reported its start, or puts the
// previous one back; an installation that never swapped, or was already
// undone, is left to the updater's clean-up.
TEST(Relaunch, TheNextStartFinishesAnInstallationInterruptedAtEachStep) {
    struct Case {
        const char* name;
        std::function<void(Interrupted&)> interrupt;
        bool finished;
        std::uint64_t buildAtPath;
        const char* rolledBack;
        const char* runs;  // the apps that run at the end
    };
    const Case cases[] = {
        // The same on disk either way: the new version staged, the old one
        // at the path.
        {"before the swap, or after the swap back",
         [](Interrupted& s) { s.stage("100", s.oldApp(), "200", s.newApp("exit 3")); }, false, 100,
         "", nullptr},
        {"after the swap, with a new version that exits at once",
         [](Interrupted& s) { s.swapped("exit 3"); }, true, 100, "2.0\n", "old-apps"},
        {"after the swap, with a new version that starts",
         [](Interrupted& s) { s.swapped(R"(echo "started 200" >&3; exec sleep 60)"); }, true, 200,
         "", "new-apps"},
        {"the supervisor killed while it waits",
         [](Interrupted& s) {
             s.swapped("exec sleep 60");
             const pid_t app = s.handOver();
             // The supervisor is the app's child until the app ends.
             std::istringstream children(testing::readFile(
                 "/proc/" + std::to_string(app) + "/task/" + std::to_string(app) + "/children"));
             pid_t supervisor = 0;
             ASSERT_TRUE(children >> supervisor);
             ASSERT_TRUE(eventually([&] { return s.started("new-apps"); }));
             ::kill(supervisor, SIGKILL);
             ::kill(app, SIGKILL);
             int status = 0;
             ::waitpid(app, &status, 0);
             // The staging folder's lock goes with the supervisor.
             ASSERT_TRUE(eventually([&] {
                 auto free = StagingFolder::lockExisting(s.staging);
                 if (free)
                     free->keep();
                 return free.has_value();
             }));
         },
         true, 100, "2.0\n", "old-apps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interrupted s;
        ASSERT_NO_FATAL_FAILURE(c.interrupt(s));
        EXPECT_EQ(s.nextStart(), c.finished);
        EXPECT_EQ(s.buildAtPath(), c.buildAtPath);
        EXPECT_EQ(std::filesystem::exists(s.staging), !c.finished)
            << "a finished installation leaves no staging folder; another is the clean-up's";
        EXPECT_EQ(s.rolledBack(), c.rolledBack);
        if (c.runs) {
            EXPECT_TRUE(eventually([&] { return s.started(c.runs); })) << c.runs;
        } else {
            EXPECT_FALSE(s.started("new-apps") || s.started("old-apps")) << "nothing started";
        }
    }
}

}  // namespace
}  // namespace tessary::updates
