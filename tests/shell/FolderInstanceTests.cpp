// One window and one engine for a folder: a launch for a folder that an
// instance has open already (named any way that leads to it) shows that
// instance's window and ends, whether the folder belongs to the first
// instance or to one opened beside it. Independent instances end without
// GLib's complaint about an application left registered.

#include <gtest/gtest.h>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

TEST(FolderInstance, ALaunchForAnOpenFolderShowsItsWindowInsteadOfASecondEngine) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    Home home;
    const auto first = home.folder("first-repo");
    const auto beside = home.folder("beside-repo");
    std::filesystem::create_directory_symlink(first, home.path() / "link-to-first");
    const std::string firstTitle = "Tessary \u2014 first-repo";
    const std::string besideTitle = "Tessary \u2014 beside-repo";

    Launch app(home, {"--repo", first.string()}, "app.log");
    ASSERT_TRUE(waitFor([&] { return screen.shown(firstTitle).has_value() || app.ended(); }))
        << app.output();
    ASSERT_FALSE(app.ended()) << app.output();
    Launch other(home, {beside.string()}, "other.log");
    ASSERT_TRUE(waitFor([&] { return screen.shown(besideTitle).has_value() || other.ended(); }))
        << other.output();
    ASSERT_FALSE(other.ended()) << other.output();
    // Each folder's engine has started.
    ASSERT_TRUE(waitFor([&] {
        return processesMentioning(first.string()) == 2 &&
               processesMentioning(beside.string()) == 2;
    }));

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string title;
    };
    const Case cases[] = {
        {"the first instance's folder", {"--repo", first.string()}, firstTitle},
        {"the same folder through a link", {(home.path() / "link-to-first").string()}, firstTitle},
        {"the same folder spelt with a dot", {"--repo", first.string() + "/."}, firstTitle},
        {"the folder of an instance beside it", {"--repo", beside.string()}, besideTitle},
    };
    for (const auto& c : cases) {
        // The window is closed (the app runs on); the launch brings it back.
        const auto shown = screen.shown(c.title);
        ASSERT_TRUE(shown) << c.name;
        screen.close(*shown);
        ASSERT_TRUE(waitFor([&] { return !screen.shown(c.title); })) << c.name;

        Launch again(home, c.arguments, "again.log");
        ASSERT_TRUE(waitFor([&] { return again.ended(); })) << c.name << "\n" << again.output();
        EXPECT_EQ(again.exitStatus(), 0) << c.name << "\n" << again.output();
        EXPECT_TRUE(waitFor([&] { return screen.shown(c.title).has_value(); })) << c.name;
        // Still one app and one engine on each folder.
        EXPECT_EQ(processesMentioning(first.string()), 2) << c.name;
        EXPECT_EQ(processesMentioning(beside.string()), 2) << c.name;
    }

    other.signal(SIGTERM);
    app.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return other.ended() && app.ended(); }));
    EXPECT_EQ(other.exitStatus(), 0) << other.output();
    EXPECT_EQ(other.output().find("did not unregister"), std::string::npos) << other.output();
    EXPECT_EQ(app.output().find("did not unregister"), std::string::npos) << app.output();
}

}  // namespace
}  // namespace tessary::shell
