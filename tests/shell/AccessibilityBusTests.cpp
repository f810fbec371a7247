// The built bundle as a screen reader meets it: through the desktop's
// accessibility bus (AT-SPI), with the toolkit's bridge on. The page inside
// the web view must be there with its controls' roles and names, and pressing
// a control through the bus must do what pressing it with the mouse does.

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

// The accessible objects GLib hands out are references; this drops them.
struct Object {
    AtspiAccessible* accessible = nullptr;
    Object() = default;
    explicit Object(AtspiAccessible* taken) : accessible(taken) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    Object(Object&& other) noexcept : accessible(std::exchange(other.accessible, nullptr)) {}
    Object& operator=(Object&& other) noexcept {
        std::swap(accessible, other.accessible);
        return *this;
    }
    ~Object() {
        if (accessible)
            g_object_unref(accessible);
    }
    explicit operator bool() const { return accessible != nullptr; }
};

// Properties read fresh: the library keeps copies that the page's changes
// do not always reach.
std::string nameOf(AtspiAccessible* accessible) {
    atspi_accessible_clear_cache(accessible);
    gchar* name = atspi_accessible_get_name(accessible, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

AtspiRole roleOf(AtspiAccessible* accessible) {
    return atspi_accessible_get_role(accessible, nullptr);
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    atspi_accessible_clear_cache(accessible);
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

// The first object under `root`, depth first, that `matches`; `inside` tells
// whether a list box named so encloses it.
Object find(AtspiAccessible* root,
            const std::function<bool(AtspiAccessible*, const std::string& inside)>& matches,
            const std::string& inside = {}, int depth = 0) {
    if (depth > 60)
        return {};
    const gint count = atspi_accessible_get_child_count(root, nullptr);
    for (gint index = 0; index < count; ++index) {
        Object child(atspi_accessible_get_child_at_index(root, index, nullptr));
        if (!child)
            continue;
        if (matches(child.accessible, inside))
            return child;
        const std::string within =
            roleOf(child.accessible) == ATSPI_ROLE_LIST_BOX ? nameOf(child.accessible) : inside;
        if (Object found = find(child.accessible, matches, within, depth + 1))
            return found;
    }
    return {};
}

// Presses an object through its first action, as a screen reader's
// "activate" does.
bool press(AtspiAccessible* accessible) {
    AtspiAction* action = atspi_accessible_get_action_iface(accessible);
    if (!action)
        return false;
    const bool done = atspi_action_get_n_actions(action, nullptr) > 0 &&
                      atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
}

// The snapshot requests the app sent its engine, each with the moment it
// was written, from the file the engine's stand-in keeps: one line per
// request, the time in nanoseconds, a space, the request.
class RequestLog {
  public:
    explicit RequestLog(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads what was added since the last look.
    void look() {
        std::ifstream in(path_);
        in.seekg(static_cast<std::streamoff>(read_));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof())
                break;  // a line still being written
            read_ += line.size() + 1;
            if (line.find("\"method\":\"snapshot\"") != std::string::npos)
                snapshots_.push_back(
                    std::chrono::nanoseconds(std::stoll(line.substr(0, line.find(' ')))));
        }
    }

    [[nodiscard]] std::size_t snapshots() const { return snapshots_.size(); }
    [[nodiscard]] std::chrono::nanoseconds snapshot(std::size_t index) const {
        return snapshots_[index];
    }

  private:
    std::filesystem::path path_;
    std::size_t read_ = 0;
    std::vector<std::chrono::nanoseconds> snapshots_;
};

// An accessibility bus of the test's own: a dbus-daemon with the
// configuration the desktop's bus launcher uses, listening in the test's
// home. It starts the registry (the screen reader's view of the desktop) when
// first asked. The desktop's shared bus will not do: its socket lies at a
// fixed place in the user's home and the X display's root window names it,
// so any other session on the same display or home (a test with a session
// bus of its own, another run of the suite) replaces or removes it.
class AccessibilityBus {
  public:
    explicit AccessibilityBus(const std::filesystem::path& folder)
        : socket_(folder / "a11y-bus"), address_("unix:path=" + socket_.string()) {
        const std::string config = "--config-file=" + std::string(configuration);
        const std::string listen = "--address=" + address_;
        const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", listen.c_str(), nullptr};
        // The registry the bus starts finds the bus by this variable.
        gchar** environment = g_get_environ();
        environment = g_environ_setenv(environment, "AT_SPI_BUS_ADDRESS", address_.c_str(), TRUE);
        // The bus and the registry it starts write to a file of their own:
        // one that kept the test's output open would keep the test runner
        // waiting for it to close.
        const int output =
            g_open((folder / "a11y-bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        GError* error = nullptr;
        // A group of their own, so that the registry, which outlives the bus
        // that started it, ends with it.
        started_ = g_spawn_async_with_fds(
            nullptr, const_cast<gchar**>(argv), environment,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            [](gpointer) { setpgid(0, 0); }, nullptr, &pid_, -1, output, output, &error);
        g_strfreev(environment);
        if (output >= 0)
            close(output);
        if (error) {
            problem_ = error->message;
            g_error_free(error);
        }
    }
    ~AccessibilityBus() {
        if (!started_)
            return;
        kill(-pid_, SIGTERM);
        int ignored = 0;
        waitpid(pid_, &ignored, 0);
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Whether the bus listens, waiting for it a while.
    [[nodiscard]] bool ready() const {
        return started_ && waitFor([&] { return std::filesystem::exists(socket_); }, 30s);
    }
    [[nodiscard]] const std::string& address() const { return address_; }
    [[nodiscard]] const std::string& problem() const { return problem_; }

    // Where at-spi2-core puts the bus's configuration on Debian.
    static constexpr std::string_view configuration =
        "/usr/share/defaults/at-spi2/accessibility.conf";

  private:
    std::filesystem::path socket_;
    std::string address_;
    std::string problem_;
    GPid pid_ = 0;
    bool started_ = false;
};

// The app reads the workspace again every three seconds after the last
// reading ended; a reading sooner than this after the one before it was
// asked for by something else.
constexpr auto pollInterval = 3s;

TEST(AccessibilityBus, AScreenReaderFindsThePagesControlsAndPressesThem) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    Home home;
    const auto repo = std::filesystem::canonical(home.folder("a11y-repo"));

    // The reference engine's demo, with its generals raised so that items
    // wait on the user.
    const auto engineHome = home.path() / "tessary-home";
    std::filesystem::create_directories(engineHome);
    std::ofstream(engineHome / "projects.json")
        << R"({"version":1,"projects":[{"root":")" << repo.string()
        << R"(","name":"a11y-repo","open":true,"addedAt":"2025-05-01T09:30:00Z","raised":true}]})";

    // The engine behind a stand-in that notes each request line the app
    // writes, with the time it came, and passes it on.
    const auto engine =
        std::filesystem::path(TESSARY_DESKTOP_EXECUTABLE).parent_path() / "Resources" / "tessary";
    const auto requests = home.path() / "requests.log";
    const auto standIn = home.path() / "engine.sh";
    std::ofstream(standIn) << "#!/bin/sh\n"
                           << "while IFS= read -r line; do\n"
                           << "  printf '%s %s\\n' \"$(/bin/date +%s%N)\" \"$line\" >> '"
                           << requests.string() << "'\n"
                           << "  printf '%s\\n' \"$line\"\n"
                           << "done | exec '" << engine.string() << "' \"$@\"\n";
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);

    // The app and this test meet on the test's own accessibility bus, which
    // both find by the variable the accessibility library reads first.
    const AccessibilityBus bus(home.path());
    ASSERT_TRUE(bus.ready()) << "no accessibility bus at " << bus.address() << " " << bus.problem();
    g_setenv("AT_SPI_BUS_ADDRESS", bus.address().c_str(), TRUE);

    // The toolkit's bridge to the accessibility bus is on, as on a desktop.
    Launch app(home, {"--repo", repo.string(), "--bridge", standIn.string()}, "app.log",
               {{"AT_SPI_BUS_ADDRESS", bus.address()}}, {"NO_AT_BRIDGE"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor([&] { return screen.shown("Tessary \u2014 a11y-repo") || app.ended(); }))
        << app.output();
    ASSERT_FALSE(app.ended()) << app.output();

    ASSERT_EQ(atspi_init(), 0);
    Object desktop(atspi_get_desktop(0));
    ASSERT_TRUE(desktop);

    // The page's Refresh button and the row of an item that waits on the
    // user, by role and name.
    const std::string waitingTitle = "Atlas asks: where should the invoice cache live?";
    Object refresh;
    Object row;
    ASSERT_TRUE(waitFor([&] {
        refresh = find(desktop.accessible, [](AtspiAccessible* object, const std::string&) {
            return roleOf(object) == ATSPI_ROLE_PUSH_BUTTON && nameOf(object) == "Refresh";
        });
        row = find(desktop.accessible, [&](AtspiAccessible* object, const std::string& inside) {
            return inside == "Waiting on you" && roleOf(object) == ATSPI_ROLE_LIST_ITEM &&
                   nameOf(object).rfind(waitingTitle, 0) == 0;
        });
        return refresh && row;
    })) << "found Refresh: "
        << bool(refresh) << ", found the row: " << bool(row) << "\n"
        << app.output();

    // Pressing the row selects its item, which the page then says.
    EXPECT_FALSE(hasState(row.accessible, ATSPI_STATE_SELECTED));
    ASSERT_TRUE(press(row.accessible));
    EXPECT_TRUE(waitFor([&] { return hasState(row.accessible, ATSPI_STATE_SELECTED); }, 30s));

    // Pressing Refresh makes the app read the workspace at once. Right after
    // one of its regular readings, the next one would come three seconds
    // later; a reading well before that is the refresh. A loaded machine may
    // take longer than that to pass the press on, so it has a few tries.
    RequestLog log(requests);
    bool refreshed = false;
    for (int attempt = 0; attempt < 4 && !refreshed; ++attempt) {
        log.look();
        const std::size_t before = log.snapshots();
        ASSERT_TRUE(waitFor([&] {
            log.look();
            return log.snapshots() > before;
        })) << app.output();
        const auto regular = log.snapshot(log.snapshots() - 1);
        // Its answer is a short line; the app takes it within moments.
        idleFor(300ms);
        ASSERT_TRUE(press(refresh.accessible));
        const std::size_t pressed = log.snapshots();
        waitFor(
            [&] {
                log.look();
                return log.snapshots() > pressed;
            },
            10s);
        refreshed =
            log.snapshots() > pressed && log.snapshot(pressed) - regular < pollInterval - 200ms;
    }
    EXPECT_TRUE(refreshed) << "no reading came sooner than the regular ones\n" << app.output();
}

}  // namespace
}  // namespace tessary::shell
