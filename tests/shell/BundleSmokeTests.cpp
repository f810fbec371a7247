// The built bundle, started as a user would: on the reference engine, with a
// private home, under the test's virtual display and session bus. It must
// show its window titled after the folder, keep running when the window is
// closed, bring the window back when launched again, start an independent
// instance for "--repo" beside a running one, and end cleanly when asked to
// stop.

#include <gtest/gtest.h>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

TEST(Bundle, ShowsTheFolderKeepsRunningWithoutItsWindowAndStopsWhenAsked) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    Home home;
    const auto repo = home.folder("smoke-repo");
    const std::string title = "Tessary \u2014 smoke-repo";

    Launch app(home, {"--repo", repo.string()}, "app.log");
    ASSERT_TRUE(app.started());
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = screen.shown(title)).has_value() || app.ended(); }))
        << app.output();
    ASSERT_TRUE(window) << "the app ended early: " << app.output();
    // The app and the engine it runs on the folder.
    EXPECT_TRUE(waitFor([&] { return processesMentioning(repo.string()) >= 2; }));

    // Closing the window hides it; the app runs on.
    screen.close(*window);
    ASSERT_TRUE(waitFor([&] { return !screen.shown(title); })) << app.output();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(app.ended()) << app.output();

    // Launching again hands over to the running app, which shows its window.
    Launch again(home, {}, "again.log");
    ASSERT_TRUE(waitFor([&] { return again.ended(); })) << again.output();
    EXPECT_EQ(again.exitStatus(), 0) << again.output();
    EXPECT_TRUE(waitFor([&] { return screen.shown(title).has_value(); })) << app.output();

    // A folder launch beside it is an instance of its own, with its window.
    const auto other = home.folder("other-repo");
    Launch second(home, {"--repo", other.string()}, "second.log");
    EXPECT_TRUE(waitFor([&] { return screen.shown("Tessary \u2014 other-repo").has_value(); }))
        << second.output();
    EXPECT_FALSE(second.ended()) << second.output();

    // Asked to stop (as at the end of a session), the second instance quits
    // without asking.
    second.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return second.ended(); })) << second.output();
    EXPECT_EQ(second.exitStatus(), 0) << second.output();

    // The Quit shortcut ends the first: no general is attached in the demo
    // workspace, so nothing is asked.
    const auto shown = screen.shown(title);
    ASSERT_TRUE(shown);
    screen.pressWithControl(*shown, "q");
    ASSERT_TRUE(waitFor([&] { return app.ended(); })) << app.output();
    EXPECT_EQ(app.exitStatus(), 0) << app.output();

    // Quitting stopped the engines too.
    EXPECT_TRUE(waitFor([&] { return processesMentioning(home.path().string()) == 0; }));
}

}  // namespace
}  // namespace tessary::shell
