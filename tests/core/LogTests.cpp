#include <glib.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/Log.h"

namespace {

struct Captured {
    std::string domain;
    std::string message;
    GLogLevelFlags level;
};

std::vector<Captured> captured;

GLogWriterOutput capture(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    Captured entry{{}, {}, level};
    for (gsize index = 0; index < count; ++index) {
        const std::string key = fields[index].key;
        const auto* value = static_cast<const char*>(fields[index].value);
        if (key == "GLIB_DOMAIN")
            entry.domain = value;
        else if (key == "MESSAGE")
            entry.message = value;
    }
    captured.push_back(entry);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

// GLib takes one writer per process, set before anything logs; this binary's
// other tests do not log.
TEST(Log, WritesUnderTheAppDomainAndTracesEachStartupStepOnce) {
    g_log_set_writer_func(capture, nullptr, nullptr);
    tessary::log::warning("engine ended with status 3");
    tessary::log::startupStep("engine spawned");
    tessary::log::startupStep("engine spawned");
    tessary::log::startupStep("first snapshot");

    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[0].domain, "Tessary");
    EXPECT_EQ(captured[0].message, "engine ended with status 3");
    EXPECT_EQ(captured[0].level & G_LOG_LEVEL_MASK, G_LOG_LEVEL_WARNING);

    static const std::regex step(
        "startup: (engine spawned|first snapshot) at [0-9]+ ms since exec");
    EXPECT_TRUE(std::regex_match(captured[1].message, step)) << captured[1].message;
    EXPECT_TRUE(std::regex_match(captured[2].message, step)) << captured[2].message;
    EXPECT_NE(captured[1].message.find("engine spawned"), std::string::npos);
    EXPECT_NE(captured[2].message.find("first snapshot"), std::string::npos);
    EXPECT_EQ(captured[1].level & G_LOG_LEVEL_MASK, G_LOG_LEVEL_DEBUG);
}

TEST(Log, TimeSinceExecIsMeasuredFromTheProcessStart) {
    // The test binary started before this test ran, and not an hour ago.
    const double elapsed = tessary::log::millisecondsSinceExec();
    EXPECT_GT(elapsed, 0.0);
    EXPECT_LT(elapsed, 3600.0 * 1000.0);
    EXPECT_GE(tessary::log::millisecondsSinceExec(), elapsed);
}
