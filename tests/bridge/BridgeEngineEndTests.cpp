// How an engine's run ends: the loss of its standard output counts as its
// loss, and nothing it started outlives it, whether it exits by itself, is
// replaced, or the app quits. The engine's children are real processes of
// the scriptable test engine; a child that has ended may stay a zombie for a
// while (its new parent reaps it), which counts as ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "bridge/BridgeTexts.h"
#include "bridge/EngineGroup.h"
#include "tests/bridge/BridgeHarness.h"

using namespace std::chrono_literals;
using tessary::bridge::BridgeError;
using tessary::bridge::EngineEndings;
using tessary::bridge::testing::BridgeHarness;
namespace texts = tessary::bridge::texts;

namespace {

// Only keeps a broken test from hanging: a child left behind never ends.
constexpr auto deadline = 30s;

bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the command name, which is in parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) {
        return true;
    }
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

pid_t waitForPid(BridgeHarness& h, const std::string& name) {
    EXPECT_TRUE(h.pumpUntil([&] { return !h.read(name).empty(); }, deadline)) << name;
    const std::string text = h.read(name);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// Ends a process a failed test left behind.
void cleanUp(pid_t pid) {
    if (pid > 1 && !processEnded(pid)) {
        kill(pid, SIGKILL);
    }
}

}  // namespace

// Without its output an engine can answer nothing: each request would only
// time out after a minute while the app still showed it connected.
TEST(BridgeEngineEnd, AnEngineThatClosesItsOutputIsStoppedAndReportedAsAnExit) {
    BridgeHarness h;
    h.run({"pidfile " + h.path("pid"), "read", "closestdout", "hang"});
    auto call = h.send();
    const pid_t engine = waitForPid(h, "pid");
    const bool lost = h.pumpUntil([&] { return call->done() && !h.disconnects.empty(); }, deadline);
    cleanUp(engine);
    ASSERT_TRUE(lost) << "the engine was not replaced";
    const std::string text = texts::engineExited(SIGTERM);
    EXPECT_EQ(h.disconnects, std::vector<std::string>{text});
    EXPECT_EQ(call->error(), BridgeError::failed(text).becauseEngineLost());
}

// An engine that ignores the request to stop is killed after the grace.
TEST(BridgeEngineEnd, AnEngineThatClosesItsOutputAndIgnoresSIGTERMIsKilledAfterTheGrace) {
    BridgeHarness h;
    h.run({"ignoreterm", "pidfile " + h.path("pid"), "closestdout", "hang"});
    const pid_t engine = waitForPid(h, "pid");
    const bool graceArmed = h.pumpUntil([&] { return h.scheduler.armedTimers() > 0; }, deadline);
    if (graceArmed) {
        h.pumpFor(50ms);
        EXPECT_TRUE(h.disconnects.empty()) << "the engine ignores SIGTERM";
        h.scheduler.advance(
            std::chrono::duration_cast<std::chrono::milliseconds>(EngineEndings::grace));
    }
    const bool lost = h.pumpUntil([&] { return !h.disconnects.empty(); }, deadline);
    cleanUp(engine);
    ASSERT_TRUE(graceArmed && lost) << "the engine was not replaced";
    EXPECT_EQ(h.disconnects, std::vector<std::string>{texts::engineExited(SIGKILL)});
}

// A child the engine started ends with the engine's run, however the run
// ends and whether or not the child holds the engine's pipes.
TEST(BridgeEngineEnd, WhatTheEngineStartedEndsWithIt) {
    struct Case {
        const char* name;
        const char* childCommand;
        const char* engineEnd;  // the script's last line
        void (*end)(BridgeHarness&);
    };
    const auto replace = [](BridgeHarness& h) {
        const std::string next = h.path("next");
        std::filesystem::create_directory(next);
        h.script({"hang"}, next);
        ASSERT_TRUE(h.bridge->start(next));
    };
    const auto stop = [](BridgeHarness& h) { h.bridge->stop(); };
    const auto destroy = [](BridgeHarness& h) { h.bridge.reset(); };
    const auto waitForLoss = [](BridgeHarness& h) {
        ASSERT_TRUE(h.pumpUntil([&] { return !h.disconnects.empty(); }, deadline));
    };
    const Case cases[] = {
        {"a child holding the pipes, engine replaced", "child", "hang", replace},
        {"a quiet child, engine replaced", "quietchild", "hang", replace},
        {"a child holding the pipes, engine stopped", "child", "hang", stop},
        {"a quiet child, bridge destroyed", "quietchild", "hang", destroy},
        {"a child holding the pipes, engine exits", "child", "exit 3", waitForLoss},
        {"a quiet child, engine exits", "quietchild", "exit 3", waitForLoss},
        {"a quiet child, engine closes its output", "quietchild", "closestdout\nhang", waitForLoss},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeHarness h;
        h.run({std::string(c.childCommand) + " " + h.path("child"), c.engineEnd});
        const pid_t child = waitForPid(h, "child");
        ASSERT_GT(child, 0);
        c.end(h);
        const bool ended = h.pumpUntil([&] { return processEnded(child); }, deadline);
        cleanUp(child);
        EXPECT_TRUE(ended) << "the child outlived the engine";
    }
}

// A process the engine starts in a session of its own has left the engine's
// group: the engine meant it to outlive it.
TEST(BridgeEngineEnd, AChildInASessionOfItsOwnIsLeftAlone) {
    BridgeHarness h;
    h.run({"sessionchild " + h.path("kept"), "quietchild " + h.path("child"), "exit 0"});
    const pid_t kept = waitForPid(h, "kept");
    const pid_t child = waitForPid(h, "child");
    const bool childEnded = h.pumpUntil([&] { return processEnded(child); }, deadline);
    const bool keptRuns = !processEnded(kept);
    cleanUp(child);
    cleanUp(kept);
    EXPECT_TRUE(childEnded);
    EXPECT_TRUE(keptRuns);
}

// The app quits on SIGTERM: it stops the engine and goes. The helper does
// the same with a real bridge; the engine's child must not stay behind.
TEST(BridgeEngineEnd, WhatTheEngineStartedEndsWhenTheAppQuits) {
    for (const char* childCommand : {"child", "quietchild"}) {
        SCOPED_TRACE(childCommand);
        BridgeHarness h;
        h.script({std::string(childCommand) + " " + h.path("child"), "hang"});
        const pid_t app = fork();
        ASSERT_GE(app, 0);
        if (app == 0) {
            execl(TESSARY_PARENT_HELPER, TESSARY_PARENT_HELPER, TESSARY_TEST_ENGINE, h.repo.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const pid_t child = waitForPid(h, "child");
        ASSERT_EQ(kill(app, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(waitpid(app, &status, 0), app);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the app quit cleanly";
        const bool ended = h.pumpUntil([&] { return processEnded(child); }, deadline);
        cleanUp(child);
        EXPECT_TRUE(ended) << "the child outlived the app";
    }
}
