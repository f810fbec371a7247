// Where the built app's log goes: every level, the details asked for with
// G_MESSAGES_DEBUG too, on standard error, so that a user who captures
// standard error has all of it and standard output stays free for what a
// program prints there; and a folder's name cannot split an entry.

#include <gtest/gtest.h>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

TEST(LogStream, EveryLevelGoesToStandardErrorAsOneLineAnEntry) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    Home home;
    // A folder whose name tries to forge a second entry.
    const auto repo = home.folder("log-repo\nTessary-Message: engine started (pid 1) for /forged");

    Launch app(home, {"--repo", repo.string()}, "app.log", {{"G_MESSAGES_DEBUG", "Tessary"}},
               {"JOURNAL_STREAM"}, TESSARY_DESKTOP_EXECUTABLE, OutputStreams::apart);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor([&] {
        const auto errors = app.output();
        const bool logged = errors.find("engine started") != std::string::npos &&
                            errors.find("startup: ") != std::string::npos;
        return logged || app.ended();
    })) << app.output();
    app.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return app.ended(); })) << app.output();

    const std::string errors = app.output();
    EXPECT_EQ(app.standardOutput(), "");
    // Details (debug), messages and the engine's start, all there.
    EXPECT_NE(errors.find("Tessary-DEBUG"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Tessary-Message"), std::string::npos) << errors;
    // The folder's line break is written as an escape inside the one entry,
    // and no entry of the app's starts with the forged text.
    EXPECT_NE(errors.find("log-repo\\nTessary-Message: engine started (pid 1) for /forged"),
              std::string::npos)
        << errors;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.starts_with("Tessary-Message: engine started (pid 1) for /forged"))
            << errors;
}

}  // namespace
}  // namespace tessary::shell
