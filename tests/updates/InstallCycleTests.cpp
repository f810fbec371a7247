// A whole update of the real app bundle, in a folder of its own: the
// installed bundle (build 100) finds build 200 on the loopback feed, which is
// downloaded, verified, unpacked and swapped in; the new app starts and
// reports its own build. A new bundle whose app does not start is swapped
// back, and the previous app starts again and says what happened.
//
// The updater here runs in the test's process with a client that trusts the
// test server's certificate; the apps it starts are the real bundle's.

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "UpdaterHarness.h"
#include "platform/FileDefaults.h"

// Xlib's macros (None, Bool, Status) clash with names above, so it comes last.
#include <X11/Xlib.h>

namespace tessary::updates::testing {
namespace {

using namespace std::chrono_literals;
using Shown = FakeUpdateWindows::Shown;

// Copies the built bundle without its debugging data, which only makes the
// archive slow to pack.
void copyBuiltBundle(const std::filesystem::path& to) {
    std::filesystem::copy(TESSARY_BUNDLE_FOLDER, to, std::filesystem::copy_options::recursive);
    gchar* strip = g_find_program_in_path("strip");
    if (!strip)
        return;
    for (const auto* executable : {"tessary-desktop", "Resources/tessary"}) {
        const std::string command =
            std::string(strip) + " --strip-debug '" + (to / executable).string() + "'";
        (void)g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    g_free(strip);
}

bool isShown(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            Atom type = 0;
            int format = 0;
            unsigned long length = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable &&
                XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format,
                                   &length, &remaining, &data) == Success &&
                data) {
                found = std::string(reinterpret_cast<char*>(data), length) == title;
                XFree(data);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

void endApp(std::optional<pid_t> pid) {
    if (!pid)
        return;
    ::kill(*pid, SIGTERM);
    int status = 0;
    if (!waitFor([&] { return ::waitpid(*pid, &status, WNOHANG) == *pid; }, 30s)) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, &status, 0);
    }
}

class InstallCycle : public ::testing::Test {
  protected:
    InstallCycle() {
        std::filesystem::remove_all(scene.bundle);
        std::filesystem::remove_all(scene.release);
        copyBuiltBundle(scene.bundle);
        writeInfo(scene.bundle, info("100", "1.0"));
        std::filesystem::copy(scene.bundle, scene.release,
                              std::filesystem::copy_options::recursive);
        writeInfo(scene.release, info("200", "2.0"));
        std::filesystem::create_directories(home / "repo");
    }

    std::map<std::string, std::string> info(const std::string& build, const std::string& version) {
        return {{"CFBundleDisplayName", "Tessary"},
                {"CFBundleVersion", build},
                {"CFBundleShortVersionString", version},
                {"TessaryUpdateFeedURL", scene.server.url("/feed.json")},
                {"TessaryUpdatePublicKey", testPublicKeyText()}};
    }

    void publishRelease() {
        writeArchive(scene.archivePath, itemsOf(scene.release, "Tessary"));
        scene.archive = readFile(scene.archivePath);
        scene.serveArchive(scene.archive);
        scene.publish(feedOffering(200, "2.0", scene.server.url(UpdateScene::archiveRoute),
                                   scene.archive, scene.now - 60));
    }

    // Check, offer, download, verify, unpack, ready, install: the plan.
    RelaunchPlan install() {
        scene.makeUpdater().checkForUpdates();
        EXPECT_TRUE(scene.showing(Shown::available));
        scene.windows.choose(UpdateChoice::install);
        EXPECT_TRUE(runUntil([&] { return scene.windows.shown == Shown::ready; }, 300s))
            << scene.windows.text;
        scene.windows.answerReady(true);
        EXPECT_EQ(scene.plans.size(), 1u);
        RelaunchPlan plan = std::move(scene.plans.front());
        scene.plans.clear();
        plan.arguments = {"--repo", (home / "repo").string()};
        plan.environment = environment();
        return plan;
    }

    // The test's environment with private homes for the apps it starts.
    std::vector<std::string> environment() const {
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos)
                values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        values["HOME"] = home.string();
        values["XDG_CONFIG_HOME"] = (home / "config").string();
        values["XDG_CACHE_HOME"] = (home / "cache").string();
        values["XDG_DATA_HOME"] = (home / "data").string();
        values["TESSARY_HOME"] = (home / "tessary-home").string();
        std::vector<std::string> list;
        for (const auto& [name, value] : values)
            list.push_back(name + "=" + value);
        return list;
    }

    bool stagingLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(scene.bundle.parent_path()))
            if (entry.path().filename().string().starts_with(".Tessary-update-"))
                return true;
        return false;
    }

    UpdateScene scene;
    std::filesystem::path home = scene.root / "home";
    platform::FileDefaults settings{(home / "config" / "tessary" / "defaults.json").string()};
    RelaunchOptions options{.startTimeout = 240s,
                            .recordRollback = [this](const std::string& version) {
                                (void)settings.setString(UpdaterKeys::rolledBack, version);
                            }};
};

TEST_F(InstallCycle, TheNewVersionIsInstalledAndStarts) {
    publishRelease();
    const auto outcome = completeInstall(install(), options);
    EXPECT_EQ(outcome.result, RelaunchOutcome::Result::started);
    ASSERT_TRUE(outcome.pid);
    EXPECT_EQ(HostBundle::load(scene.bundle).build(), 200u);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(*outcome.pid) + "/exe"),
              std::filesystem::canonical(scene.bundle / "tessary-desktop"));
    EXPECT_FALSE(stagingLeft()) << "the previous version is removed once the new one started";
    EXPECT_FALSE(settings.string(UpdaterKeys::rolledBack));
    endApp(outcome.pid);
}

TEST_F(InstallCycle, ANewVersionThatDoesNotStartIsSwappedBack) {
    writeFile(scene.release / "tessary-desktop", "#!/bin/sh\nexit 3\n");
    ::chmod((scene.release / "tessary-desktop").c_str(), 0755);
    publishRelease();
    const auto outcome = completeInstall(install(), options);
    EXPECT_EQ(outcome.result, RelaunchOutcome::Result::rolledBack);
    ASSERT_TRUE(outcome.pid);
    EXPECT_TRUE(outcome.restartedAppStarted) << "the previous app started again";
    EXPECT_EQ(HostBundle::load(scene.bundle).build(), 100u);
    EXPECT_FALSE(stagingLeft()) << "the failed version is removed";

    // The previous app tells the user, once, in the standard window.
    EXPECT_TRUE(waitFor([] { return isShown("Software Update"); }, 120s));
    EXPECT_TRUE(waitFor([&] { return !settings.string(UpdaterKeys::rolledBack); }, 30s));
    endApp(outcome.pid);
}

// The process that holds the app's name on the session bus.
std::optional<pid_t> ownerOfApplicationName() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "app.tessary.Tessary"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

TEST_F(InstallCycle, ALaunchInTheGapBeforeTheRelaunchKeepsTheNewVersion) {
    publishRelease();
    RelaunchPlan plan = install();
    // The user starts the app between the swap and the relaunch: the new
    // version, which takes the app's name on the bus.
    std::vector<std::string> argv{(scene.bundle / "tessary-desktop").string(), "--repo",
                                  (home / "repo").string()};
    std::vector<char*> argvPointers;
    for (auto& argument : argv)
        argvPointers.push_back(argument.data());
    argvPointers.push_back(nullptr);
    auto environment = plan.environment;
    std::vector<char*> environmentPointers;
    for (auto& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    GPid user = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, argvPointers.data(), environmentPointers.data(),
                              G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &user, nullptr));
    ASSERT_TRUE(waitFor([&] { return ownerOfApplicationName() == user; }, 180s));

    // The relaunched app, with no folder of its own to open, hands its launch
    // to that one; it reports its start all the same.
    plan.arguments = {};
    const auto outcome = completeInstall(std::move(plan), options);
    EXPECT_EQ(outcome.result, RelaunchOutcome::Result::started);
    EXPECT_TRUE(outcome.pid) << "the relaunched app reported its start";
    EXPECT_EQ(HostBundle::load(scene.bundle).build(), 200u);
    EXPECT_FALSE(stagingLeft());
    EXPECT_FALSE(settings.string(UpdaterKeys::rolledBack));
    EXPECT_EQ(ownerOfApplicationName(), user) << "the user's app runs on";
    endApp(outcome.pid);
    endApp(user);
}

}  // namespace
}  // namespace tessary::updates::testing
