// The app under a Wayland compositor from Debian's packages: weston with its
// headless backend, started by the test. The built bundle runs on it with
// GTK's Wayland backend: its window draws the page, its tray item registers
// on the test's private bus, and the item's menu quits the app. In the test's
// own process, GTK on Wayland says that the taskbar entry cannot be hidden
// there. A screenshot of the window stays in the build folder
// (wayland-window.png).

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "TrayPeers.h"
#include "platform/gtk/GtkTaskbarPresence.h"

extern char** environ;

namespace tessary::shell {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

// A folder of the test's own, removed at the end.
struct Folder {
    // g_dir_make_tmp fills in the X's with a unique suffix under the system temporary folder; on
    // failure it returns null and path is left empty.
    Folder() {
        gchar* made = g_dir_make_tmp("tessary-wayland-XXXXXX", nullptr);
        path = made ? made : "";
        // The text has already been copied into a std::filesystem::path, and g_free accepts null.
        g_free(made);
    }
    ~Folder() {
        // The error_code overload of remove_all reports failure instead of throwing, which matters
        // because a throw from a destructor would terminate.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// Weston on its headless backend, drawing with its CPU renderer so that
// screenshots (its debug extension) have pixels.
class Weston : public ::testing::Environment {
  public:
    void SetUp() override {
        // Without weston on PATH, SetUp returns with up_ still false, so every WaylandTest skips
        // instead of failing.
        gchar* weston = g_find_program_in_path("weston");
        if (!weston)
            return;
        g_free(weston);
        runtime_ = std::make_unique<Folder>();
        // The process id in the socket name keeps concurrent test runs from sharing one socket.
        socket_ = "tessary-" + std::to_string(getpid());
        std::vector<std::string> argv = {"weston",        "--backend=headless-backend.so",
                                         "--use-pixman",  "--debug",
                                         "--idle-time=0", "--width=1280",
                                         "--height=900",  "--socket=" + socket_};
        // g_spawn_async wants a null-terminated array of mutable char pointers; these point into
        // argv, which outlives the call.
        std::vector<char*> args;
        for (auto& word : argv)
            args.push_back(word.data());
        args.push_back(nullptr);
        // weston makes its socket in XDG_RUNTIME_DIR, so pointing that at the private folder puts
        // the socket where up_ looks for it and where the clients are sent.
        gchar** environment =
            g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", runtime_->path.c_str(), TRUE);
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the exited process for the waitpid in TearDown;
        // weston's own output is discarded.
        const bool spawned = g_spawn_async(
            nullptr, args.data(), environment,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid_, nullptr);
        g_strfreev(environment);
        if (!spawned)
            return;
        const auto socket = runtime_->path / socket_;
        // The socket file appearing within 30 seconds is taken as weston accepting clients; if it
        // never appears, up_ stays false and the tests skip, while weston still runs until
        // TearDown.
        up_ = spinUntil([&] { return std::filesystem::exists(socket); }, 30s);
    }

    void TearDown() override {
        // pid_ is set only when the spawn succeeded; SIGTERM and then a blocking waitpid reap
        // weston before the runtime folder goes with this object.
        if (pid_) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    [[nodiscard]] bool up() const { return up_; }
    [[nodiscard]] const std::string& socket() const { return socket_; }
    // Reads runtime_, which SetUp makes only once weston is found; the tests reach this only after
    // up() is true.
    [[nodiscard]] std::string runtime() const { return runtime_->path.string(); }

  private:
    std::unique_ptr<Folder> runtime_;
    std::string socket_;
    GPid pid_ = 0;
    bool up_ = false;
};

// Set in main before the tests run; as a registered environment it is owned and deleted by
// googletest.
Weston* weston = nullptr;

// Whether a PNG shows the page drawn: a white surface (the page's light
// background) with text on it, dark pixels making up at least 1% of the
// white surface's box. A blank web view is white without text.
bool showsThePage(const std::filesystem::path& file) {
    // For an unreadable file cairo returns a surface in an error state rather than null, so the
    // status check guards the reads and the destroy below stays valid.
    cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
    bool drawn = false;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const int width = cairo_image_surface_get_width(image);
        const int height = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        auto pixel = [&](int x, int y) {
            // Each pixel is a native-endian 32-bit word with alpha in the top byte; the mask keeps
            // only the colour, so pure white is 0xffffff whatever the alpha.
            return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffff;
        };
        // The box starts inverted; with no white pixel it stays so, the second scan is empty, box
        // and white are both 0, and the result is false.
        int left = width, top = height, right = -1, bottom = -1;
        long white = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(x, y) == 0xffffff) {
                    ++white;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        long dark = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const auto value = pixel(x, y);
                // Integer luma weighted 3:6:1 for red, green and blue: black gives 0, while mid
                // grey 0x808080 gives 128 and does not count as dark.
                const int luma =
                    (((value >> 16) & 0xff) * 3 + ((value >> 8) & 0xff) * 6 + (value & 0xff)) / 10;
                dark += luma < 128;
            }
        const long box =
            right >= left ? static_cast<long>(right - left + 1) * (bottom - top + 1) : 0;
        // Both must hold. For a 1280 x 900 shot white must exceed 230400 pixels, a fifth of the
        // image; a 1000 x 800 white box then needs more than 8000 dark pixels.
        drawn = white > static_cast<long>(width) * height / 5 && dark * 100 > box;
    }
    cairo_surface_destroy(image);
    return drawn;
}

class WaylandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips when weston was missing or its socket never appeared, since the accessors below
        // then have nothing to point at.
        if (!weston->up())
            GTEST_SKIP() << "weston is not installed or did not start";
    }

    // The test's environment for a Wayland client of the test's weston.
    std::vector<std::string> waylandEnvironment(const Folder& home) const {
        std::vector<std::string> entries;
        // Copies the test's own environment minus the listed variables, so DISPLAY cannot send GTK
        // to X and no real home or config folder is touched; an entry without '=' is matched by
        // its whole text.
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto name = text.substr(0, text.find('='));
            static const std::vector<std::string> replaced = {
                "DISPLAY",         "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "GDK_BACKEND", "HOME",
                "XDG_CONFIG_HOME", "XDG_CACHE_HOME",  "XDG_DATA_HOME",   "TESSARY_HOME"};
            if (std::find(replaced.begin(), replaced.end(), name) == replaced.end())
                entries.push_back(text);
        }
        const auto& folder = home.path;
        // The subfolders keep the app's config, cache, data and own home inside the folder removed
        // after the test; NO_AT_BRIDGE=1 keeps GTK from starting its accessibility bridge.
        entries.insert(
            entries.end(),
            {"WAYLAND_DISPLAY=" + weston->socket(), "XDG_RUNTIME_DIR=" + weston->runtime(),
             "GDK_BACKEND=wayland", "HOME=" + folder.string(),
             "XDG_CONFIG_HOME=" + (folder / "config").string(),
             "XDG_CACHE_HOME=" + (folder / "cache").string(),
             "XDG_DATA_HOME=" + (folder / "data").string(),
             "TESSARY_HOME=" + (folder / "tessary-home").string(), "NO_AT_BRIDGE=1"});
        return entries;
    }

    // Runs a program to its end; whether it succeeded.
    static bool run(std::vector<std::string> argv, const std::vector<std::string>& environment,
                    const std::filesystem::path& folder) {
        std::vector<char*> args;
        for (auto& word : argv)
            args.push_back(word.data());
        args.push_back(nullptr);
        // These pointers point into the caller's strings, which stay alive for the whole
        // synchronous spawn.
        std::vector<char*> envp;
        for (const auto& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        gint status = -1;
        // The program runs with folder as its working directory; the result is true only when it
        // spawned and then exited normally with status 0.
        const bool ran =
            g_spawn_sync(folder.c_str(), args.data(), envp.data(),
                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr, &status, nullptr);
        return ran && g_spawn_check_wait_status(status, nullptr);
    }
};

TEST_F(WaylandTest, TheAppShowsItsWindowAndTrayItemAndQuitsFromTheTrayMenu) {
    testing::PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    // The watcher must own its bus name before the app starts, so the app's tray item has
    // something to register with.
    testing::TestWatcher watcher(bus.connect(), {});
    ASSERT_TRUE(watcher.waitUntilOwned());
    testing::TestHost host(bus.connect());

    Folder home;
    const auto repository = home.path / "repo";
    std::filesystem::create_directories(repository);
    const auto environment = waylandEnvironment(home);
    std::vector<std::string> argv = {TESSARY_DESKTOP_EXECUTABLE, "--repo", repository.string()};
    std::vector<char*> args;
    for (auto& word : argv)
        args.push_back(word.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    GPid app = 0;
    // The app's output goes to app.log in the home folder; the child holds its own copies of the
    // descriptor, so the parent closes its copy right after spawning.
    const int log = open((home.path / "app.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(g_spawn_async_with_fds(nullptr, args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD,
                                       nullptr, nullptr, &app, -1, log, log, nullptr));
    close(log);

    // The tray item registers, titled and with its menu.
    ASSERT_TRUE(spinUntil([&] { return !watcher.registrations().empty(); }, 90s));
    const auto item = watcher.registrations().front();
    // rfind at position 0 checks only that the title begins with "Tessary".
    EXPECT_EQ(host.stringProperty(item, "Title").rfind("Tessary", 0), 0u);
    const auto menu = host.property(item, "Menu");
    ASSERT_TRUE(menu);
    // The Menu property holds an object path, which the menu calls below address.
    const std::string menuPath = g_variant_get_string(menu->get(), nullptr);
    // The menu is asked to prepare before its layout is read, as a tray host does before showing
    // it.
    ASSERT_TRUE(host.aboutToShow(item, menuPath));
    const auto rows = host.layout(item, menuPath);
    // Either row is enough at this point; the underscore marks the label's access key.
    const auto quit = std::find_if(rows.begin(), rows.end(), [](const testing::MenuRow& row) {
        return row.label == "_Show Tessary" || row.label == "_Quit Tessary";
    });
    ASSERT_NE(quit, rows.end());

    // The window draws the page.
    const auto shot = std::filesystem::path(TESSARY_SCREENSHOT_DIR) / "wayland-window.png";
    bool drawn = false;
    for (int attempt = 0; attempt < 60 && !drawn; ++attempt) {
        // The predicate never holds, so each attempt first waits out the one-second limit, giving
        // the window time to draw.
        spinUntil([] { return false; }, 1s);
        std::error_code ignored;
        // Old screenshots are removed first, so only the shot taken in this attempt is judged.
        for (const auto& entry : std::filesystem::directory_iterator(home.path, ignored))
            if (entry.path().filename().string().rfind("wayland-screenshot", 0) == 0)
                std::filesystem::remove(entry.path(), ignored);
        if (!run({"weston-screenshooter"}, environment, home.path))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(home.path, ignored)) {
            if (entry.path().filename().string().rfind("wayland-screenshot", 0) != 0)
                continue;
            // Each shot is copied to the build folder before it is judged, so the last one stays
            // there even when the page never shows.
            std::filesystem::copy_file(entry.path(), shot,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
            drawn = showsThePage(entry.path());
        }
    }
    EXPECT_TRUE(drawn) << "no window with the page in " << shot;

    // "Quit Tessary" ends the app: no general is attached, so nothing is asked.
    const auto rowsNow = host.layout(item, menuPath);
    const auto quitRow =
        std::find_if(rowsNow.begin(), rowsNow.end(),
                     [](const testing::MenuRow& row) { return row.label == "_Quit Tessary"; });
    ASSERT_NE(quitRow, rowsNow.end());
    ASSERT_TRUE(host.click(item, menuPath, quitRow->id));
    int status = 0;
    // waitpid with WNOHANG returns the pid only once the app has exited, reaping it at that
    // moment.
    const bool ended = spinUntil([&] { return waitpid(app, &status, WNOHANG) == app; }, 60s);
    if (!ended) {
        // A hung app is killed and reaped so it does not outlive the test; its status then fails
        // the exit check below.
        kill(app, SIGKILL);
        waitpid(app, &status, 0);
    }
    EXPECT_TRUE(ended) << "the app did not quit from its tray menu";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(spinUntil([&] { return watcher.liveItems().empty(); }))
        << "the item leaves with the app";
}

TEST_F(WaylandTest, TheTaskbarEntryCannotBeHiddenThere) {
    // These change the test process's own environment, so the GTK initialised next connects to the
    // test's weston over Wayland.
    g_setenv("WAYLAND_DISPLAY", weston->socket().c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", weston->runtime().c_str(), TRUE);
    g_setenv("GDK_BACKEND", "wayland", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    platform::GtkTaskbarPresence presence;
    EXPECT_FALSE(presence.canHide());
}

}  // namespace
}  // namespace tessary::shell

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Created after InitGoogleTest has read its flags; googletest calls its SetUp before the first
    // test and its TearDown after the last.
    tessary::shell::weston = new tessary::shell::Weston;
    ::testing::AddGlobalTestEnvironment(tessary::shell::weston);
    return RUN_ALL_TESTS();
}
