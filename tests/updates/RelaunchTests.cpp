// The last step of an installation, with scripted apps: the new app reports
// its start, or does not and the old bundle is swapped back and started.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "TestFolder.h"
#include "UpdateFixtures.h"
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

}  // namespace
}  // namespace tessary::updates
