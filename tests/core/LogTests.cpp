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

    tessary::log::message("engine started for /a\nforged");

    ASSERT_EQ(captured.size(), 4u);
    // What is written passes through the same escaping.
    EXPECT_EQ(captured[3].message, "engine started for /a\\nforged");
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

TEST(Log, ValuesAreWrittenAsOnePrintableLine) {
    struct Case {
        std::string given;
        std::string written;
    };
    const Case cases[] = {
        {"/home/ann/caf\u00e9 \u2014 \U0001F600", "/home/ann/caf\u00e9 \u2014 \U0001F600"},
        // What could split the entry or forge the start of another one.
        {"a\nengine started (pid 1) for /x", "a\\nengine started (pid 1) for /x"},
        {"cr\rtab\tnul" + std::string(1, '\0') + "esc\x1b[31m", "cr\\rtab\\tnul\\x00esc\\x1b[31m"},
        {"del\x7f", "del\\x7f"},
        {"next line \u0085 separators \u2028\u2029", "next line \\u0085 separators \\u2028\\u2029"},
        // A backslash is escaped too, so "\n" in a name reads differently
        // from a line break.
        {"a\\nb", "a\\\\nb"},
        // Bytes that are not UTF-8: a Latin-1 name, a cut sequence, an
        // overlong form and a surrogate.
        {"caf\xe9", "caf\\xe9"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessary::log::printable(c.given), c.written) << c.written;
}

TEST(Log, LongValuesAreCutAtACharacterBoundary) {
    // Two-byte characters cut at an odd limit keep whole characters only.
    const std::string text(2000, 'x');
    EXPECT_EQ(tessary::log::printable(text, 10), std::string(10, 'x') + "\u2026");
    std::string accents;
    for (int index = 0; index < 100; ++index)
        accents += "\u00e9";
    EXPECT_EQ(tessary::log::printable(accents, 5), "\u00e9\u00e9\u2026");
    // An escape is never cut in half either.
    EXPECT_EQ(tessary::log::printable("ab\n\n", 3), "ab\u2026");
    EXPECT_EQ(tessary::log::printable("short", 5), "short");
    // The default bound keeps an engine's megabyte message to a few
    // kilobytes.
    EXPECT_LE(tessary::log::printable(std::string(1 << 20, 'y')).size(), 4096u + 3u);
}
