// The tray item under a real tray host from Debian's packages: the
// standalone StatusNotifierItem tray (gtk-sni-tray), started by the test on
// the test's display and private bus with its own watcher. The item must
// appear in the tray with its count, and a click on it must open its menu.
// The screenshots stay in the build folder (tray-host.png, tray-menu.png).

#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "PrivateBus.h"
#include "StoreHarness.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLauncherBadge.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeNotificationService.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "platform/StatusNotifierItem.h"
#include "preferences/AppPreferences.h"
#include "shell/Fonts.h"
#include "shell/MenuBarController.h"

// Last: Xlib's macros (None, Bool, Status) would rename names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tessary::shell {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

const std::filesystem::path screenshots = TESSARY_SCREENSHOT_DIR;
// Read before any private bus starts: GTestDBus clears DISPLAY from the
// environment.
const char* const displayName = g_getenv("DISPLAY");

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    [[nodiscard]] int width() const { return right - left + 1; }
    [[nodiscard]] int height() const { return bottom - top + 1; }
    [[nodiscard]] bool empty() const { return right < left; }
};

// Takes a screenshot of the whole display into `file`.
bool screenshot(const std::filesystem::path& file) {
    const std::string command =
        "import -display " + std::string(displayName) + " -window root " + file.string();
    return std::system(command.c_str()) == 0;
}

// The box around the near-white pixels of the screenshot within the rows
// given: the mark's strokes and number (the tray's bar is dark).
Box whitePixels(const std::filesystem::path& file, int fromRow, int toRow) {
    Box box{1 << 30, 1 << 30, -1, -1};
    cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const int width = cairo_image_surface_get_width(image);
        const int height = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = std::max(0, fromRow); y < std::min(height, toRow); ++y) {
            for (int x = 0; x < width; ++x) {
                const auto pixel =
                    *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                const bool white = ((pixel >> 16) & 0xff) > 220 && ((pixel >> 8) & 0xff) > 220 &&
                                   (pixel & 0xff) > 220;
                if (!white)
                    continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    cairo_surface_destroy(image);
    return box;
}

class TrayHostTest : public store::testing::StoreTest {
  protected:
    void SetUp() override {
        if (!displayName)
            GTEST_SKIP() << "no display";
        gchar* tray = g_find_program_in_path("gtk-sni-tray-standalone");
        if (!tray)
            GTEST_SKIP() << "gtk-sni-tray-standalone is not installed (haskell-gtk-sni-tray-utils)";
        g_free(tray);
        if (!bus.up())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        display = XOpenDisplay(displayName);
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override {
        controller.reset();
        if (host) {
            kill(host, SIGTERM);
            g_spawn_close_pid(host);
        }
        if (display)
            XCloseDisplay(display);
        spinUntil([] { return false; }, 100ms);
    }

    void startHost() {
        // At the bottom of the screen, 32 pixels high, with its own watcher
        // on the test's bus (the environment carries the bus's address).
        gchar* argv[] = {const_cast<gchar*>("gtk-sni-tray-standalone"),
                         const_cast<gchar*>("--watcher"),
                         const_cast<gchar*>("--bottom"),
                         const_cast<gchar*>("--size"),
                         const_cast<gchar*>("32"),
                         nullptr};
        gchar** environment = g_environ_setenv(g_get_environ(), "DISPLAY", displayName, TRUE);
        const bool spawned = g_spawn_async(
            nullptr, argv, environment,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                     G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &host, nullptr);
        g_strfreev(environment);
        ASSERT_TRUE(spawned);
    }

    void click(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }

    [[nodiscard]] int screenHeight() const {
        return DisplayHeight(display, DefaultScreen(display));
    }

    testing::PrivateBus bus;
    Display* display = nullptr;
    GPid host = 0;
    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FakeNotificationService notifications;
    platform::FocusFlag focus;
    platform::FakeLauncherBadge badge;
    platform::FakeSystemSettings settings;
    platform::FakeMenuEntry menuEntry;
    std::optional<preferences::AppPreferences> preferences;
    std::unique_ptr<MenuBarController> controller;
    int menuBuilds = 0;
};

TEST_F(TrayHostTest, TheItemAppearsWithItsCountAndOpensItsMenu) {
    auto snapshot = store::testing::makeSnapshot("/work/repo");
    auto& waiting = snapshot.waiting.emplace();
    for (int index = 0; index < 7; ++index)
        waiting.push_back({"w" + std::to_string(index), "Waiting item " + std::to_string(index),
                           "/work/repo", "repo"});
    connectWith(snapshot);
    preferences.emplace(defaults, scheduler,
                        preferences::DesktopSeams{appearance, taskbar, loginItem, notifications,
                                                  focus, badge, settings, menuEntry},
                        preferences::SystemAccess::live);
    startHost();

    controller = std::make_unique<MenuBarController>(MenuBarController::Setup{
        *store, *preferences, [](std::optional<model::WorkspaceSection>) {}, [] {}, scheduler,
        [this](platform::TrayItemSetup setup) -> std::unique_ptr<platform::TrayItem> {
            setup.menu = [this, build = setup.menu] {
                ++menuBuilds;
                return build();
            };
            return std::make_unique<platform::StatusNotifierItem>(std::move(setup));
        },
        "app.tessary.Tessary", bundledFace(TESSARY_RESOURCES_DIR, mediumFace)});

    // The host's watcher takes the item and says a host is there.
    ASSERT_TRUE(spinUntil([&] { return preferences->trayItemShown(); }, 60s));

    // The bar draws the mark and its number: wider than the plain mark's
    // 18 x 16 proportions, as the 30 x 16 icon with "7" is.
    const auto shot = screenshots / "tray-host.png";
    const int bottom = screenHeight();
    Box mark;
    bool drawn = false;
    for (int attempt = 0; attempt < 60 && !drawn; ++attempt) {
        // The item answers the host's calls only while the loop runs.
        spinUntil([] { return false; }, 500ms);
        ASSERT_TRUE(screenshot(shot));
        mark = whitePixels(shot, bottom - 40, bottom);
        drawn = !mark.empty() && mark.width() * 16 > mark.height() * 24;
    }
    ASSERT_TRUE(drawn) << "no mark with a number in the tray bar of " << shot;
    EXPECT_GE(mark.height(), 8);

    // A click opens the menu, which is built again as it opens.
    const int builds = menuBuilds;
    click(mark.left + mark.width() / 4, (mark.top + mark.bottom) / 2);
    EXPECT_TRUE(spinUntil([&] { return menuBuilds > builds; }, 30s));
    spinUntil([] { return false; }, 1s);
    EXPECT_TRUE(screenshot(screenshots / "tray-menu.png"));
}

}  // namespace
}  // namespace tessary::shell
