// The portable bundle updates itself as a user sees it happen. The packaged
// archive of this build (version N) is unpacked into a folder of its own and
// pointed at a feed on a loopback HTTPS server; the feed, signed by the
// release tool with a key made for this run, offers N+1: the same archive with
// its version raised, packed as the packaging packs it. The real app runs
// from the unpacked bundle. The user's check goes to the app's own action on
// its bus name, and the update windows are answered through the accessibility
// tree, button by name. The app downloads, checks and installs N+1, quits,
// and N+1 runs from the same folder.
//
// The app trusts only the system's trust store, so this program runs through
// with-test-trust.sh, which gives it a private copy of that store to add the
// loopback server's certificate to, a session bus and an X server.

#include <atspi/atspi.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TestFolder.h"
#include "UpdateFixtures.h"
#include "core/BundleInfo.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tessary::updates::testing::readFile;
using tessary::updates::testing::writeFile;

constexpr const char* applicationID = "app.tessary.Tessary";
constexpr const char* applicationPath = "/app/tessary/Tessary";
constexpr const char* systemTrustBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* updateWindowTitle = "Software Update";

// A program run to its end: its exit status (-1 when it did not run or
// ended by a signal) and what it printed.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran run(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    Ran ran;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH,
                     nullptr, nullptr, &out, &err, &wait, &error)) {
        ran.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        ran.out = out ? out : "";
        ran.err = err ? err : "";
    } else {
        ran.err = error ? error->message : "did not start";
    }
    g_clear_error(&error);
    g_free(out);
    g_free(err);
    return ran;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Keeps the main context turning, so that the loopback server answers, and
// looks at `condition` twice a second until it holds or the time is up.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        const auto next = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < next) {
            GSource* tick = g_timeout_source_new(50);
            g_source_set_callback(
                tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(tick, nullptr);
            g_main_context_iteration(nullptr, TRUE);
            g_source_destroy(tick);
            g_source_unref(tick);
        }
    }
    return true;
}

// ---- Processes --------------------------------------------------------------

// This process adopts the app's descendants (it is their subreaper), so the
// relaunched app, whose parent quits, is still this process's to wait for.
class Children {
  public:
    Children() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

    // Whether `pid` has ended; its exit status is then in `status`.
    bool ended(pid_t pid) {
        reap();
        return statuses_.contains(pid) || !fs::exists("/proc/" + std::to_string(pid));
    }
    std::optional<int> status(pid_t pid) const {
        const auto found = statuses_.find(pid);
        return found == statuses_.end() ? std::nullopt : std::optional(found->second);
    }

  private:
    void reap() {
        int status = 0;
        pid_t pid = 0;
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0)
            statuses_[pid] = status;
    }
    std::map<pid_t, int> statuses_;
};

// The live processes whose program file is `program`.
std::vector<pid_t> processesOf(const fs::path& program) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != program || error)
            continue;
        // A child that ended but is not waited for yet is no longer running.
        const std::string stat = readFile(entry.path() / "stat");
        const auto state = stat.rfind(") ");
        if (state != std::string::npos && stat.substr(state + 2, 1) != "Z")
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// ---- The app's bus name -----------------------------------------------------

GVariant* callBus(GDBusConnection* bus, const char* destination, const char* path,
                  const char* interface, const char* method, GVariant* parameters) {
    return g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                       nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
}

std::optional<pid_t> ownerOfApplicationName(GDBusConnection* bus) {
    GVariant* reply =
        callBus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", g_variant_new("(s)", applicationID));
    if (!reply)
        return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

bool actionEnabled(GDBusConnection* bus, const char* action) {
    GVariant* reply = callBus(bus, applicationID, applicationPath, "org.gtk.Actions", "Describe",
                              g_variant_new("(s)", action));
    if (!reply)
        return false;
    gboolean enabled = FALSE;
    GVariant* description = g_variant_get_child_value(reply, 0);
    g_variant_get_child(description, 0, "b", &enabled);
    g_variant_unref(description);
    g_variant_unref(reply);
    return enabled;
}

void activateAction(GDBusConnection* bus, const char* action) {
    GVariant* reply =
        callBus(bus, applicationID, applicationPath, "org.gtk.Actions", "Activate",
                g_variant_new("(s@av@a{sv})", action,
                              g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
    if (reply)
        g_variant_unref(reply);
}

// ---- The app's windows, through the accessibility tree ----------------------

struct Unref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

std::string nameOf(AtspiAccessible* accessible) {
    gchar* name = atspi_accessible_get_name(accessible, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

std::vector<Accessible> childrenOf(AtspiAccessible* accessible) {
    std::vector<Accessible> children;
    const gint count = atspi_accessible_get_child_count(accessible, nullptr);
    for (gint i = 0; i < count; ++i)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr))
            children.emplace_back(child);
    return children;
}

// What a shown window of the app says, and the buttons it offers now.
struct WindowContent {
    std::vector<std::string> texts;
    std::map<std::string, Accessible> buttons;  // the ones that can be pressed

    [[nodiscard]] bool says(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    [[nodiscard]] std::string described() const {
        std::string text = "texts:";
        for (const auto& line : texts)
            text += " [" + line + "]";
        text += " buttons:";
        for (const auto& [name, button] : buttons)
            text += " [" + name + "]";
        return text;
    }
};

void collect(AtspiAccessible* node, WindowContent& content, int depth) {
    if (depth > 40)
        return;
    for (auto& child : childrenOf(node)) {
        const AtspiRole role = atspi_accessible_get_role(child.get(), nullptr);
        if (role == ATSPI_ROLE_LABEL) {
            content.texts.push_back(nameOf(child.get()));
        } else if (role == ATSPI_ROLE_PUSH_BUTTON) {
            if (hasState(child.get(), ATSPI_STATE_SENSITIVE) &&
                hasState(child.get(), ATSPI_STATE_SHOWING))
                content.buttons[nameOf(child.get())] = std::move(child);
            continue;
        }
        collect(child.get(), content, depth + 1);
    }
}

// The window titled `title` of process `pid`, when it is on screen.
std::optional<WindowContent> shownWindow(pid_t pid, const std::string& title) {
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop)
        return std::nullopt;
    // The tree changes as the update moves from step to step; read it afresh.
    atspi_accessible_clear_cache(desktop.get());
    for (auto& application : childrenOf(desktop.get())) {
        if (static_cast<pid_t>(atspi_accessible_get_process_id(application.get(), nullptr)) != pid)
            continue;
        for (auto& window : childrenOf(application.get())) {
            if (nameOf(window.get()) != title || !hasState(window.get(), ATSPI_STATE_SHOWING))
                continue;
            WindowContent content;
            collect(window.get(), content, 0);
            return content;
        }
    }
    return std::nullopt;
}

bool press(const WindowContent& window, const std::string& button) {
    const auto found = window.buttons.find(button);
    if (found == window.buttons.end())
        return false;
    AtspiAction* action = atspi_accessible_get_action_iface(found->second.get());
    if (!action)
        return false;
    const bool done = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
}

// ---- The two versions -------------------------------------------------------

std::map<std::string, std::string> infoOf(const fs::path& bundle) {
    const auto info = tessary::core::BundleInfo::load(bundle);
    return {info.strings.begin(), info.strings.end()};
}

// "0.1.0" → "0.1.1": the last part raised by one.
std::string nextVersion(const std::string& version) {
    const auto dot = version.rfind('.');
    const std::string last = dot == std::string::npos ? version : version.substr(dot + 1);
    return version.substr(0, dot == std::string::npos ? 0 : dot + 1) +
           std::to_string(std::stoul(last) + 1);
}

// "tessary-0.1.0-linux-amd64.tar.xz" → "amd64".
std::string architectureOf(const fs::path& archive) {
    const std::string name = archive.filename();
    const auto start = name.rfind("-linux-") + 7;
    return name.substr(start, name.size() - start - std::string(".tar.xz").size());
}

void unpack(const fs::path& archive, const fs::path& into) {
    fs::create_directories(into);
    const Ran ran = run({"tar", "--extract", "--file", archive, "--directory", into});
    ASSERT_EQ(ran.status, 0) << ran.err;
}

// As the packaging packs the portable archive.
void pack(const fs::path& folder, const fs::path& archive) {
    const Ran ran = run({"tar", "--create", "--xz", "--file", archive, "--sort=name", "--owner=0",
                         "--group=0", "--numeric-owner", "--directory", folder, "Tessary"});
    ASSERT_EQ(ran.status, 0) << ran.err;
}

Ran releaseTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TESSARY_RELEASE_TOOL);
    return run(arguments);
}

// Adds the server's certificate to the trust store the app reads, which
// with-test-trust.sh made a private copy of. Refuses to touch the store when
// it is not that copy.
void trustForTheApp(const std::string& certificate) {
    const char* copy = g_getenv("TESSARY_TEST_TRUST_BUNDLE");
    ASSERT_TRUE(copy) << "run this test through with-test-trust.sh";
    struct stat copied {};
    struct stat system {};
    ASSERT_EQ(::stat(copy, &copied), 0);
    ASSERT_EQ(::stat(systemTrustBundle, &system), 0);
    ASSERT_TRUE(copied.st_dev == system.st_dev && copied.st_ino == system.st_ino)
        << systemTrustBundle << " is not the private copy " << copy;
    std::ofstream out(copy, std::ios::binary | std::ios::app);
    out << "\n" << readFile(certificate);
    ASSERT_TRUE(out.flush());
}

std::vector<std::string> appEnvironment(const fs::path& home) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    values["HOME"] = home;
    values["XDG_CONFIG_HOME"] = home / "config";
    values["XDG_CACHE_HOME"] = home / "cache";
    values["XDG_DATA_HOME"] = home / "data";
    values["TESSARY_HOME"] = home / "tessary-home";
    values["G_MESSAGES_DEBUG"] = "Tessary";
    // The windows are read through the accessibility bus.
    values.erase("NO_AT_BRIDGE");
    std::vector<std::string> list;
    for (const auto& [name, value] : values)
        list.push_back(name + "=" + value);
    return list;
}

class PortableUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(g_getenv("TESSARY_TEST_TRUST_BUNDLE"))
            << "run this test through with-test-trust.sh, which sets up the trust store, the bus "
               "and the display it needs";
        ASSERT_EQ(atspi_init(), 0) << "the accessibility registry is not reachable";
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(bus);
    }

    void TearDown() override {
        // Nothing the test started outlives it, whatever failed.
        for (const pid_t pid : processesOf(fs::weakly_canonical(bundle / "tessary-desktop")))
            ::kill(pid, SIGKILL);
        if (app && !children.ended(*app))
            ::kill(*app, SIGKILL);
        if (bus)
            g_object_unref(bus);
    }

    pid_t start(const fs::path& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<const char*> argvPointers;
        for (const auto& argument : argv)
            argvPointers.push_back(argument.c_str());
        argvPointers.push_back(nullptr);
        const auto environment = appEnvironment(home);
        std::vector<const char*> environmentPointers;
        for (const auto& entry : environment)
            environmentPointers.push_back(entry.c_str());
        environmentPointers.push_back(nullptr);
        const int output = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        GPid pid = 0;
        GError* error = nullptr;
        const gboolean started = g_spawn_async_with_fds(
            root.c_str(), const_cast<gchar**>(argvPointers.data()),
            const_cast<gchar**>(environmentPointers.data()), G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
            nullptr, &pid, -1, output, output, &error);
        ::close(output);
        EXPECT_TRUE(started) << (error ? error->message : "");
        g_clear_error(&error);
        return pid;
    }

    // What the apps wrote, for a failure's message.
    std::string appOutput() const {
        return "\n--- the apps' output ---\n" +
               (fs::exists(logPath) ? readFile(logPath) : std::string()) + "---\n";
    }

    bool stagingLeft() const {
        for (const auto& entry : fs::directory_iterator(bundle.parent_path()))
            if (entry.path().filename().string().starts_with(".Tessary-update-"))
                return true;
        return false;
    }

    tessary::testing::TestFolder folder;
    fs::path root{folder.path()};
    fs::path bundle = root / "Apps" / "Tessary";
    fs::path home = root / "home";
    fs::path repo = root / "repo";
    fs::path logPath = root / "apps.log";
    GDBusConnection* bus = nullptr;
    Children children;
    std::optional<pid_t> app;
};

TEST_F(PortableUpdate, TheRunningAppOffersDownloadsInstallsAndRelaunchesTheNewVersion) {
    const fs::path archive = TESSARY_PORTABLE_ARCHIVE;
    ASSERT_TRUE(fs::exists(archive)) << archive << " is made by the packaging.build test";

    // Version N, as a user unpacks it.
    ASSERT_NO_FATAL_FAILURE(unpack(archive, bundle.parent_path()));
    auto info = infoOf(bundle);
    ASSERT_TRUE(info.contains("CFBundleVersion") && info.contains("CFBundleShortVersionString"));
    const std::string oldVersion = info["CFBundleShortVersionString"];
    const std::string newVersion = nextVersion(oldVersion);
    const std::string newBuild = std::to_string(std::stoull(info["CFBundleVersion"]) + 1);

    // The release manager's side: a key, N+1 packed, added to the feed and
    // signed, all served from loopback.
    fs::create_directories(root / "server");
    tessary::updates::testing::LoopbackServer server((root / "server").string());
    const fs::path secretKey = root / "signing.key";
    const Ran keygen = releaseTool({"keygen", secretKey});
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    const std::string publicKey = trimmed(keygen.out);
    info["TessaryUpdateFeedURL"] = server.url("/linux/feed.json");
    info["TessaryUpdatePublicKey"] = publicKey;

    const fs::path release = root / "release";
    ASSERT_NO_FATAL_FAILURE(unpack(archive, release));
    auto newInfo = info;
    newInfo["CFBundleShortVersionString"] = newVersion;
    newInfo["CFBundleVersion"] = newBuild;
    tessary::updates::testing::writeInfo(release / "Tessary", newInfo);
    const std::string newArchiveName =
        "tessary-" + newVersion + "-linux-" + architectureOf(archive) + ".tar.xz";
    const fs::path newArchive = root / newArchiveName;
    ASSERT_NO_FATAL_FAILURE(pack(release, newArchive));

    const fs::path feed = root / "feed.json";
    writeFile(root / "notes.txt", "Steadier updates.\n");
    const Ran added = releaseTool(
        {"add", feed, newArchive, server.url("/" + newArchiveName), "--notes", root / "notes.txt"});
    ASSERT_EQ(added.status, 0) << added.err;
    const Ran signedFeed = releaseTool({"sign", feed, secretKey, "--days", "1"});
    ASSERT_EQ(signedFeed.status, 0) << signedFeed.err;
    server.serve("/linux/feed.json", {200, readFile(feed)});
    server.serve("/linux/feed.json.sig", {200, readFile(feed.string() + ".sig")});
    server.serve("/" + newArchiveName, {200, readFile(newArchive)});

    tessary::updates::testing::writeInfo(bundle, info);
    ASSERT_NO_FATAL_FAILURE(trustForTheApp(server.certificatePath()));
    fs::create_directories(repo);
    const fs::path program = fs::canonical(bundle / "tessary-desktop");
    const fs::path engine = fs::canonical(bundle / "Resources" / "tessary");
    const std::string mainWindowTitle = "Tessary \u2014 " + repo.filename().string();

    // N runs, shows its window and holds the app's name on the bus.
    app = start(program, {"--repo", repo});
    ASSERT_TRUE(waitFor([&] { return shownWindow(*app, mainWindowTitle).has_value(); }, 180s))
        << "no window \"" << mainWindowTitle << "\"" << appOutput();
    ASSERT_TRUE(waitFor([&] { return ownerOfApplicationName(bus) == app; }, 60s)) << appOutput();
    ASSERT_TRUE(waitFor([&] { return !processesOf(engine).empty(); }, 60s)) << appOutput();
    const std::vector<pid_t> oldEngines = processesOf(engine);

    // The user's check, through the app's own action. The action is enabled
    // once the updater runs; a scheduled check that got there first leaves
    // its offer for the command to show.
    std::optional<WindowContent> offer;
    ASSERT_TRUE(waitFor(
        [&] {
            offer = shownWindow(*app, updateWindowTitle);
            if (offer && offer->buttons.contains("Install Update"))
                return true;
            if (!offer && actionEnabled(bus, "check-for-updates"))
                activateAction(bus, "check-for-updates");
            return false;
        },
        180s))
        << (offer ? offer->described() : "no update window") << appOutput();
    EXPECT_TRUE(offer->says("Tessary " + newVersion + " is now available \u2014 you have " +
                            oldVersion + ". Would you like to install it now?"))
        << offer->described();
    ASSERT_TRUE(press(*offer, "Install Update"));

    // Downloaded, checked and unpacked: ready.
    std::optional<WindowContent> ready;
    ASSERT_TRUE(waitFor(
        [&] {
            ready = shownWindow(*app, updateWindowTitle);
            return ready && ready->says("Ready to Install") &&
                   ready->buttons.contains("Install and Relaunch");
        },
        300s))
        << (ready ? ready->described() : "no update window") << appOutput();
    EXPECT_TRUE(ready->says("Tessary " + newVersion +
                            " is downloaded and ready. Tessary quits, installs the update and "
                            "opens again."))
        << ready->described();
    ASSERT_TRUE(press(*ready, "Install and Relaunch"));

    // N quits through its normal path, hands N+1 to its supervisor and takes its
    // engine along.
    ASSERT_TRUE(waitFor([&] { return children.ended(*app); }, 300s))
        << "the app did not quit" << appOutput();
    const auto status = children.status(*app);
    ASSERT_TRUE(status) << "the app's end was not seen";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    for (const pid_t engineProcess : oldEngines)
        EXPECT_TRUE(waitFor([&] { return children.ended(engineProcess); }, 60s))
            << "the old engine " << engineProcess << " still runs";

    // N+1 runs from the same folder, with the new version's information. The
    // installation's supervisor, a process of its own, starts it once N has
    // gone.
    std::vector<pid_t> running;
    ASSERT_TRUE(waitFor(
        [&] {
            running = processesOf(program);
            return !running.empty();
        },
        120s))
        << "the app does not run again from " << program << appOutput();
    ASSERT_EQ(running.size(), 1u) << appOutput();
    app = running.front();
    EXPECT_TRUE(waitFor([&] { return shownWindow(*app, mainWindowTitle).has_value(); }, 120s))
        << appOutput();
    EXPECT_TRUE(waitFor([&] { return ownerOfApplicationName(bus) == app; }, 60s));
    EXPECT_EQ(infoOf(bundle)["CFBundleVersion"], newBuild);
    const Ran version = run({program, "--version"});
    EXPECT_EQ(trimmed(version.out), "Tessary " + newVersion);
    EXPECT_TRUE(waitFor([&] { return !stagingLeft(); }, 60s))
        << "the previous version is removed once the new one started";

    // N+1 ends as the session's end would end it, cleanly.
    ::kill(*app, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return children.ended(*app); }, 60s)) << appOutput();
    const auto newStatus = children.status(*app);
    ASSERT_TRUE(newStatus) << "the relaunched app was not this test's to wait for";
    EXPECT_TRUE(WIFEXITED(*newStatus) && WEXITSTATUS(*newStatus) == 0) << "status " << *newStatus;

    // GLib reports a call it had to refuse, a programming error, as critical.
    EXPECT_EQ(appOutput().find("-CRITICAL **"), std::string::npos) << appOutput();
}

}  // namespace
