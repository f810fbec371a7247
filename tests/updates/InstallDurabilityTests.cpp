// The installation on a real file system, against what can interrupt it or
// share its folder: every swap is on disk before anything relies on it (seen
// through strace), no installation replaces a bundle another running app uses,
// and the start-up removes what interrupted updates left, except what is
// still in use or still needed.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "UpdaterHarness.h"
#include "updates/BundleLock.h"
#include "updates/InstallMarker.h"

namespace tessary::updates::testing {
namespace {

using namespace std::chrono_literals;
using Shown = FakeUpdateWindows::Shown;

// Check, offer, download, unpack, ready, install: the plan, or nothing.
std::optional<RelaunchPlan> installThroughTheUpdater(UpdateScene& s, Updater& updater) {
    updater.checkForUpdates();
    EXPECT_TRUE(s.showing(Shown::available));
    s.windows.choose(UpdateChoice::install);
    EXPECT_TRUE(s.showing(Shown::ready));
    s.windows.answerReady(true);
    if (s.plans.empty())
        return std::nullopt;
    RelaunchPlan plan = std::move(s.plans.front());
    s.plans.clear();
    return plan;
}

// The traced side of Install.FlushesTheStagedTreeAndEachSwapToDisk, which runs
// it in a process of its own under strace: an installation through the
// updater, then a relaunch whose new app says nothing, so the folders are
// swapped back.
TEST(InstallUnderTrace, DISABLED_InstallsAndPutsBack) {
    UpdateScene s;
    auto plan = installThroughTheUpdater(s, s.makeUpdater());
    ASSERT_TRUE(plan);
    plan->environment = {"PATH=/usr/bin:/bin"};
    const auto outcome =
        completeInstall(std::move(*plan), {.startTimeout = 2s, .recordRollback = {}});
    EXPECT_EQ(outcome.result, RelaunchOutcome::Result::rolledBack);
    std::cout << "traced bundle: " << std::filesystem::canonical(s.bundle).string() << "\n";
}

struct TracedCall {
    std::string name;  // syncfs, fsync, exchange, rename
    std::string text;  // the whole line
};

// The calls strace saw, in order; the continuation of an interrupted call
// ("<... resumed>") is not a call of its own.
std::vector<TracedCall> tracedCalls(const std::string& trace) {
    std::vector<TracedCall> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("resumed>") != std::string::npos)
            continue;
        for (const auto* name :
             {"syncfs(", "fsync(", "fdatasync(", "renameat2(", "renameat(", "rename("}) {
            const auto at = line.find(name);
            if (at == std::string::npos || (at > 0 && line[at - 1] != ' '))
                continue;
            std::string call(name, std::string_view(name).size() - 1);
            if (call == "fdatasync")
                call = "fsync";
            if (call == "renameat2" && line.find("RENAME_EXCHANGE") != std::string::npos)
                call = "exchange";
            else if (call.starts_with("rename"))
                call = "rename";
            calls.push_back({call, line});
            break;
        }
    }
    return calls;
}

TEST(Install, FlushesTheStagedTreeAndEachSwapToDisk) {
    gchar* strace = g_find_program_in_path("strace");
    ASSERT_TRUE(strace) << "strace is missing (scripts/setup-debian.sh installs it)";
    tessary::testing::TestFolder folder;
    const std::string trace = folder.path() + "/trace";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> command{strace,
                                           "-f",
                                           "-qq",
                                           "-y",
                                           "-e",
                                           "signal=none",
                                           "-e",
                                           "trace=syncfs,fsync,fdatasync,rename,renameat,renameat2",
                                           "-o",
                                           trace,
                                           self,
                                           "--gtest_also_run_disabled_tests",
                                           "--gtest_filter=InstallUnderTrace.*"};
    g_free(strace);
    std::vector<const char*> argv;
    for (const auto& argument : command)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // LeakSanitizer cannot run under ptrace and fails the traced program at
    // its exit; the sanitizer build's leak checks run in the untraced tests.
    gchar** environment = g_get_environ();
    const gchar* sanitizer = g_environ_getenv(environment, "ASAN_OPTIONS");
    const std::string noLeakCheck =
        (sanitizer && *sanitizer ? std::string(sanitizer) + ":" : std::string()) + "detect_leaks=0";
    environment = g_environ_setenv(environment, "ASAN_OPTIONS", noLeakCheck.c_str(), TRUE);
    const bool spawned =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), environment,
                     G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &status, &error);
    g_strfreev(environment);
    ASSERT_TRUE(spawned) << (error ? error->message : "");
    const std::string output = out ? out : "";
    g_free(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    const std::string label = "traced bundle: ";
    const auto bundleLine = output.rfind(label);
    ASSERT_NE(bundleLine, std::string::npos) << output;
    const auto start = bundleLine + label.size();
    const std::string bundle = output.substr(start, output.find('\n', start) - start);
    const std::string parent = std::filesystem::path(bundle).parent_path().string();

    const auto calls = tracedCalls(testing::readFile(trace));
    std::string seen;
    for (const auto& call : calls)
        seen += call.text + "\n";
    std::vector<std::size_t> exchanges;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == "exchange")
            exchanges.push_back(i);
    ASSERT_EQ(exchanges.size(), 2u) << "the swap and the swap back\n" << seen;

    // The marker: its file flushed, renamed into place, its folder flushed,
    // all before the swap.
    std::optional<std::size_t> marker;
    for (std::size_t i = 0; i < exchanges.front(); ++i)
        if (calls[i].name == "rename" &&
            calls[i].text.find(installMarkerFileName) != std::string::npos)
            marker = i;
    ASSERT_TRUE(marker) << "the installation's marker is renamed into place before the swap\n"
                        << seen;
    // Whether a call of this name on a descriptor whose path ends so (strace
    // -y shows it as "<path>") comes between the two.
    const auto flushedBetween = [&](std::size_t from, std::size_t to, const std::string& name,
                                    const std::string& ending) {
        for (std::size_t i = from; i < to; ++i) {
            const auto close = calls[i].text.find(">)");
            if (calls[i].name == name && close != std::string::npos &&
                calls[i].text.substr(0, close).ends_with(ending))
                return true;
        }
        return false;
    };
    const std::string stagingName =
        std::filesystem::path(calls[*marker].text.substr(0, calls[*marker].text.rfind('/')))
            .filename()
            .string();
    EXPECT_TRUE(flushedBetween(0, *marker, "fsync", std::string(installMarkerFileName) + ".new"))
        << seen;
    EXPECT_TRUE(flushedBetween(*marker, exchanges.front(), "fsync", "/" + stagingName))
        << "the staging folder is flushed after the marker's rename\n"
        << seen;

    // Each exchange: the file system flushed after whatever came before it,
    // and the bundle's folder flushed after it, before anything else swaps.
    for (std::size_t n = 0; n < exchanges.size(); ++n) {
        SCOPED_TRACE(n == 0 ? "the swap" : "the swap back");
        const std::size_t previous = n == 0 ? *marker : exchanges[n - 1];
        const std::size_t next = n + 1 < exchanges.size() ? exchanges[n + 1] : calls.size();
        EXPECT_TRUE(flushedBetween(previous + 1, exchanges[n], "syncfs", ""))
            << "the tree swapped in is flushed before the swap\n"
            << seen;
        EXPECT_TRUE(flushedBetween(exchanges[n] + 1, next, "fsync", "<" + parent))
            << "the folder holding the bundle is flushed after the swap\n"
            << seen;
    }
}

// Another app that runs from the bundle: a process of its own holding the
// bundle's shared lock, as the app does, until it quits.
class OtherInstance {
  public:
    explicit OtherInstance(const std::filesystem::path& bundle) {
        int ready[2];
        int quit[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(quit), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(quit[1]);
            const int fd = ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_SH) == 0;
            (void)!::write(ready[1], locked ? "1" : "0", 1);
            char ignored = 0;
            (void)!::read(quit[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(quit[0]);
        quit_ = quit[1];
        char locked = 0;
        EXPECT_EQ(::read(ready[0], &locked, 1), 1);
        EXPECT_EQ(locked, '1');
        ::close(ready[0]);
    }
    ~OtherInstance() { quit(); }
    void quit() {
        if (pid_ <= 0)
            return;
        ::close(quit_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int quit_ = -1;
};

// Whether a new app could take its shared hold on the bundle now.
bool anotherAppCouldStart(const std::filesystem::path& bundle) {
    const int fd = ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

TEST(Install, DoesNotReplaceABundleAnotherRunningAppUses) {
    UpdateScene s;
    Updater& updater = s.makeUpdater();
    EXPECT_TRUE(BundleLock::isHeld(s.bundle)) << "a running app holds its bundle";
    EXPECT_FALSE(BundleLock::exclusive(s.bundle)) << "so nothing can take it alone";

    OtherInstance other(s.bundle);
    EXPECT_FALSE(installThroughTheUpdater(s, updater)) << "nothing is swapped";
    ASSERT_TRUE(s.showing(Shown::error));
    EXPECT_NE(s.windows.text.find("quit the other Tessary windows"), std::string::npos)
        << s.windows.text;
    EXPECT_EQ(HostBundle::load(s.bundle).build(), 100u);
    EXPECT_TRUE(anotherAppCouldStart(s.bundle)) << "the refused installation holds nothing alone";
    s.windows.acknowledge();

    // Once the other app has quit, the update installs.
    other.quit();
    ASSERT_TRUE(installThroughTheUpdater(s, updater));
    EXPECT_EQ(HostBundle::load(s.bundle).build(), 200u);
    EXPECT_TRUE(anotherAppCouldStart(s.bundle)) << "the new bundle is free for the new app";
}

TEST(Install, StartUpRemovesWhatInterruptedUpdatesLeft) {
    UpdateScene s;
    const auto apps = s.bundle.parent_path();
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& staging)> leave;
        bool removed;
    };
    std::vector<StagingFolder> heldByOthers;
    std::vector<BundleLock> runningFromStaging;
    const Case cases[] = {
        {"a partial download",
         [&](const auto& staging) {
             testing::writeFile(staging / "update.tar.xz",
                                s.archive.substr(0, s.archive.size() / 2));
         },
         true},
        {"an unpacked tree",
         [&](const auto& staging) { testing::writeBundle(staging / "Tessary", "200", "2.0"); },
         true},
        {"a new version put back after it failed to start",
         [&](const auto& staging) {
             testing::writeBundle(staging / "Tessary", "200", "2.0");
             ASSERT_TRUE(writeInstallMarker(staging, {"Tessary", 200, "2.0", 100}));
         },
         true},
        {"a marker never renamed into place",
         [&](const auto& staging) {
             testing::writeBundle(staging / "Tessary", "90", "0.9");
             testing::writeFile(staging / (std::string(installMarkerFileName) + ".new"), "{");
         },
         true},
        {"a download under way in another app",
         [&](const auto& staging) {
             testing::writeFile(staging / "update.tar.xz", "partial");
             auto locked = StagingFolder::lockExisting(staging);
             ASSERT_TRUE(locked);
             heldByOthers.push_back(std::move(*locked));
         },
         false},
        {"a previous bundle an app still runs from",
         [&](const auto& staging) {
             testing::writeBundle(staging / "Tessary", "90", "0.9");
             auto running = BundleLock::shared(staging / "Tessary");
             ASSERT_TRUE(running);
             runningFromStaging.push_back(std::move(*running));
         },
         false},
        {"the previous bundle of an installation not yet confirmed",
         [&](const auto& staging) {
             testing::writeBundle(staging / "Tessary", "90", "0.9");
             ASSERT_TRUE(writeInstallMarker(staging, {"Tessary", 100, "1.0", 90}));
         },
         false},
    };
    std::vector<std::filesystem::path> folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto staging = StagingFolder::create(s.bundle);
        ASSERT_TRUE(staging);
        folders.push_back(staging->path());
        staging->keep();
        ASSERT_NO_FATAL_FAILURE(c.leave(folders.back()));
    }
    const auto bundleBefore = treePicture(s.bundle, false);

    // Automatic checks off: the start-up alone cleans.
    (void)s.defaults.setBoolean(UpdaterKeys::automatic, false);
    s.makeUpdater();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(std::filesystem::exists(folders[i]), !cases[i].removed);
    }
    EXPECT_EQ(treePicture(s.bundle, false), bundleBefore) << "the installed bundle is untouched";
    EXPECT_TRUE(std::filesystem::exists(apps / "Tessary"));
}

}  // namespace
}  // namespace tessary::updates::testing
