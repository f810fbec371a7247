// What the bridge writes to the app's log: the engine's start and its end,
// with the status that tells why, and never what a request or a reply
// carried.

#include <signal.h>

#include <string>

#include "BridgeHarness.h"
#include "LogCapture.h"

namespace tessary::bridge {
namespace {

using testing::BridgeHarness;

TEST(BridgeLog, TheEngineStartAndItsEndAreLoggedWithTheReason) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        bool killed;
        std::string ending;
    };
    const Case cases[] = {
        {"exits", {"exit 3"}, false, "engine ended by itself: exit status 3"},
        {"killed", {"hang"}, true, "engine ended by itself: killed by signal 9"},
    };
    for (const auto& c : cases) {
        tessary::testing::LogCapture log;
        BridgeHarness h;
        std::vector<std::string> script{"pidfile " + h.path("pid")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        h.run(script);
        ASSERT_TRUE(h.pumpUntil([&] { return !h.read("pid").empty(); })) << c.name;
        if (c.killed)
            kill(std::stoi(h.read("pid")), SIGKILL);
        ASSERT_TRUE(h.pumpUntil([&] { return !h.disconnects.empty(); })) << c.name;

        // An engine that exits at once may be reaped before its start is
        // logged, and GLib then no longer gives its pid.
        EXPECT_TRUE(log.has(G_LOG_LEVEL_MESSAGE,
                            "engine started (pid " + h.read("pid") + ") for " + h.repo) ||
                    (!c.killed && log.has(G_LOG_LEVEL_MESSAGE,
                                          "engine started (pid already ended) for " + h.repo)))
            << c.name << "\n"
            << log.text();
        EXPECT_TRUE(log.has(G_LOG_LEVEL_WARNING, c.ending)) << c.name << "\n" << log.text();
    }
}

TEST(BridgeLog, AStoppedEngineIsLoggedAsStoppedNotAsEnded) {
    tessary::testing::LogCapture log;
    BridgeHarness h;
    auto& bridge = h.run({"pidfile " + h.path("pid"), "hang"});
    ASSERT_TRUE(h.pumpUntil([&] { return !h.read("pid").empty(); }));
    bridge.stop();
    h.pumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(log.has(G_LOG_LEVEL_MESSAGE, "engine stopped (pid " + h.read("pid") + ")"))
        << log.text();
    EXPECT_FALSE(log.has(G_LOG_LEVEL_WARNING, "engine ended")) << log.text();
}

TEST(BridgeLog, NeitherTheRequestsFieldsNorTheRepliesValuesAreLogged) {
    const std::string secret = "tessary-token-0123456789";
    tessary::testing::LogCapture log;
    BridgeHarness h;
    // A reply whose "ok" is no boolean cannot be read; its value must not
    // reach the log, only where it broke the rules.
    h.run({"read", R"(reply {"id":"{id}","ok":")" + secret + R"("})", "hang"});
    auto call = h.send("action", {{"id", "connect"}, {"text", secret}});
    ASSERT_TRUE(h.pumpUntil([&] { return call->done(); }));

    EXPECT_TRUE(log.has(G_LOG_LEVEL_DEBUG, ": action")) << log.text();
    EXPECT_TRUE(log.has(G_LOG_LEVEL_WARNING, "an engine reply could not be read: ok: expected"))
        << log.text();
    EXPECT_FALSE(log.anyLineHolds(secret)) << log.text();
}

}  // namespace
}  // namespace tessary::bridge
