/*
 * Tests how the bridge launches the scriptable test engine: its arguments, working folder and
 * rebuilt environment, the errors that leave the bridge idle, the fallback to the engine in the
 * bundle, and how the engine's end is observed. Each test writes an engine script with
 * BridgeHarness, starts a BridgeClient, and pumps the main context until the engine writes a file
 * or the bridge reports a loss. Two tests launch the parent helper in a forked process, so the app
 * can be killed as a whole while the test watches the engine.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <sstream>

#include "bridge/BridgeTexts.h"
#include "bridge/EngineLaunch.h"
#include "tests/bridge/BridgeHarness.h"

using namespace std::chrono_literals;
using tessary::bridge::BridgeError;
using tessary::bridge::BridgeLaunchContext;
using tessary::bridge::testing::BridgeHarness;
namespace texts = tessary::bridge::texts;

namespace {

// Returns the remainder of each line that starts with the prefix, in dump order; for example
// "arg=x\nenv=A=1" with the prefix "env=" gives {"A=1"}.
std::vector<std::string> linesWithPrefix(const std::string& dump, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(prefix)) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

}  // namespace

TEST(BridgeLaunch, TheEngineRunsInTheFolderWithTheRebuiltEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> inheritedPath;
    };
    const Case cases[] = {{"without PATH", std::nullopt}, {"with PATH", "/inherited/bin"}};
    for (const auto& c : cases) {
        BridgeHarness h;
        h.script({"env " + h.path("env"), "exit 0"});
        BridgeLaunchContext launch = h.context();
        launch.home = "/home/tester";
        // TESSARY_SURFACE is given as "linux" here but expected back as "mac", so the launch sets
        // it rather than passing on the inherited value.
        launch.environment = {"KEEP_ME=yes", "TESSARY_SURFACE=linux"};
        if (c.inheritedPath) {
            launch.environment.push_back("PATH=" + *c.inheritedPath);
        }
        h.make(std::string(TESSARY_TEST_ENGINE), launch);
        ASSERT_TRUE(h.bridge->start(h.repo)) << c.name;
        // The script writes the dump and then exits 0, so once the loss is reported the dump file
        // is complete.
        ASSERT_TRUE(h.pumpUntil([&] { return !h.disconnects.empty(); })) << c.name;

        const std::string dump = h.read("env");
        EXPECT_EQ(linesWithPrefix(dump, "arg="),
                  (std::vector<std::string>{TESSARY_TEST_ENGINE, "desktop", "--repo", h.repo}))
            << c.name;
        EXPECT_EQ(linesWithPrefix(dump, "cwd="), std::vector<std::string>{h.repo}) << c.name;
        const std::vector<std::string> expectedEnvironment = {
            "KEEP_ME=yes", "PATH=" + tessary::bridge::enginePath("/home/tester", c.inheritedPath),
            "TESSARY_SURFACE=mac"};
        auto environment = linesWithPrefix(dump, "env=");
        // The order of the engine's environment is not fixed, so it is sorted to compare with the
        // expected list, which is already in sorted order.
        std::sort(environment.begin(), environment.end());
        EXPECT_EQ(environment, expectedEnvironment) << c.name;
    }
}

TEST(BridgeLaunch, StartFailuresLeaveTheBridgeIdle) {
    BridgeHarness h;
    const std::string notExecutable = h.path("not-executable");
    std::ofstream(notExecutable) << "data";
    // Passes the executable test, but the system cannot run it.
    const std::string badInterpreter = h.path("bad-interpreter");
    std::ofstream(badInterpreter) << "#!/nonexistent/interpreter\n";
    std::filesystem::permissions(badInterpreter, std::filesystem::perms::owner_all);
    const std::string bundleRoot = h.path("bundle");

    struct Case {
        const char* name;
        std::optional<std::string> engine;
        std::vector<std::string> arguments;
        std::string folder;
        std::string expectedPrefix;
    };
    const std::string missing(texts::engineMissing);
    const std::string couldNotStart(texts::couldNotStartPrefix);
    const Case cases[] = {
        {"no override, flag or bundle engine", std::nullopt, {"app"}, h.repo, missing},
        {"flag names a missing file",
         std::nullopt,
         {"app", "--bridge", h.path("nope")},
         h.repo,
         missing},
        {"not executable", notExecutable, {"app"}, h.repo, missing},
        {"a folder", h.repo, {"app"}, h.repo, missing},
        {"interpreter missing", badInterpreter, {"app"}, h.repo, couldNotStart},
    };
    // Each make() replaces the previous bridge, so every case starts from a new, idle client.
    for (const auto& c : cases) {
        BridgeLaunchContext launch = h.context();
        launch.arguments = c.arguments;
        launch.bundleDir = bundleRoot;
        h.make(c.engine, launch);
        auto started = h.bridge->start(c.folder);
        ASSERT_FALSE(started) << c.name;
        EXPECT_EQ(started.error().kind(), BridgeError::Kind::unavailable) << c.name;
        const std::string text = started.error().description();
        EXPECT_TRUE(text.starts_with(c.expectedPrefix)) << c.name << ": " << text;
        // A start the system refused carries the system's reason after the prefix; every other
        // case must be exactly the missing-engine text.
        if (c.expectedPrefix == couldNotStart) {
            EXPECT_GT(text.size(), couldNotStart.size()) << c.name << ": the system's reason";
        } else {
            EXPECT_EQ(text, missing) << c.name;
        }
        auto call = h.send();
        // Runs whatever the bridge posted to the virtual scheduler, so that the refusal of the
        // request has been delivered before it is checked.
        h.scheduler.runPending();
        EXPECT_EQ(call->error(), BridgeError::unavailable(std::string(texts::notConnected)))
            << c.name;
    }

    // A folder the engine cannot work in is refused before it starts, in
    // words that say what is wrong with the folder.
    h.make(std::string(TESSARY_TEST_ENGINE), h.context());
    auto started = h.bridge->start(h.path("gone"));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), BridgeError::folderUnusable(
                                   h.path("gone") + " does not exist. Choose another folder."));
    auto call = h.send();
    h.scheduler.runPending();
    EXPECT_EQ(call->error(), BridgeError::unavailable(std::string(texts::notConnected)));
}

TEST(BridgeLaunch, TheBundledEngineIsUsedWhenNothingElseIsGiven) {
    BridgeHarness h;
    // make(std::nullopt) gives no engine override, and the context's bundle folder is
    // path("bundle"), so only the copy in Resources can answer; the "bundled" tag proves it did.
    std::filesystem::create_directories(h.path("bundle/Resources"));
    std::filesystem::copy_file(TESSARY_TEST_ENGINE, h.path("bundle/Resources/tessary"));
    h.script({"read", R"(reply {"id":"{id}","ok":true,"tag":"bundled"})"});
    h.make(std::nullopt);
    ASSERT_TRUE(h.bridge->start(h.repo));
    auto call = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return call->done(); }));
    EXPECT_EQ(call->tag(), "bundled");
}

// When the app is killed outright, nothing closes the engine's pipes in an
// orderly way; the parent-death signal still ends it. The test process
// becomes a subreaper so that the orphaned engine is reparented to it and its
// end can be observed by waiting for it.
TEST(BridgeLaunch, TheEngineDoesNotOutliveAKilledApp) {
    BridgeHarness h;
    // An engine that would outlive its stdin: it only waits for a signal.
    h.script({"pidfile " + h.path("pid"), "closestdin", "hang"});
    // Without this the orphaned engine would be reparented elsewhere, and waitpid on it here would
    // fail.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        execl(TESSARY_PARENT_HELPER, TESSARY_PARENT_HELPER, TESSARY_TEST_ENGINE, h.repo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The engine writes its pid before it closes stdin, so the pid is known while the helper is
    // still alive.
    ASSERT_TRUE(h.pumpUntil([&] { return !h.read("pid").empty(); }));
    const pid_t engine = std::stoi(h.read("pid"));
    // The helper is reaped right away so that the engine is orphaned at once and no zombie helper
    // is left.
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    ASSERT_EQ(waitpid(helper, nullptr, 0), helper);

    int status = 0;
    pid_t reaped = 0;
    // waitpid with WNOHANG returns 0 while the engine runs; once it has been reaped, calling it
    // again would fail and overwrite the result, so the success is kept.
    EXPECT_TRUE(h.pumpUntil([&] {
        if (reaped != engine) {
            reaped = waitpid(engine, &status, WNOHANG);
        }
        return reaped == engine;
    })) << "the engine outlived the app";
    // Only SIGTERM from the parent-death signal may end the engine; if it never ended, it is
    // killed and reaped so that no process outlives the test.
    if (reaped == engine) {
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
        kill(engine, SIGKILL);
        waitpid(engine, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(BridgeLaunch, AnEngineThatExitsByItselfIsReaped) {
    BridgeHarness h;
    h.run({"pidfile " + h.path("pid"), "exit 0"});
    ASSERT_TRUE(h.pumpUntil([&] { return !h.disconnects.empty(); }));
    // processGone needs the /proc entry to vanish, so this waits until the bridge has reaped the
    // engine and no zombie is left.
    ASSERT_TRUE(h.pumpUntil(
        [&] { return tessary::bridge::testing::processGone(std::stoi(h.read("pid"))); }));
}
