// What waits on the user in a project that is not on view, end to end: the
// reference engine with two projects, the real store, preferences and
// application delegate, and a notification server and a dock listening on a
// private session bus. A new item in the other project is counted on the
// launcher and announced; clicking its notification opens that project with
// the item selected.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DockListener.h"
#include "FakeNotificationServer.h"
#include "PrivateBus.h"
#include "bridge/BridgeClient.h"
#include "core/GLibScheduler.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeDesktopServices.h"
#include "platform/FakeFolderChooser.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/MemoryDefaults.h"
#include "platform/UnityLauncherEntry.h"
#include "preferences/AppPreferences.h"
#include "shell/AppDelegate.h"

namespace tessary::shell {
namespace {

using namespace std::chrono_literals;
using tessary::testing::spinUntil;

// The engine polls every three seconds; this only bounds a test gone wrong.
constexpr auto deadline = std::chrono::milliseconds(60s);

// A question waiting on the user, as a workspace file scripts it.
std::string question(const std::string& id, const std::string& title) {
    return R"({"id": ")" + id + R"(", "title": ")" + title +
           R"(", "status": "Needs you", "kind": "question",
        "psw": {"problem": "p", "solution": "s", "watch": "w"}, "details": [], "actions": [],
        "insight": {"itemId": ")" +
           id + R"(", "activity": "waiting", "thread": []}})";
}

// Scripts a folder's workspace: a general (so no setup step) and the
// questions given.
void script(const std::filesystem::path& folder, const std::vector<std::string>& questions) {
    std::string humans;
    for (const auto& entry : questions)
        humans += (humans.empty() ? "" : ",") + entry;
    std::filesystem::create_directories(folder / ".tessary");
    // Written whole under another name first: the engine reads the file at
    // every request and must never see half of it.
    const auto target = folder / ".tessary" / "workspace.json";
    const auto partial = folder / ".tessary" / "workspace.json.partial";
    std::ofstream(partial) << R"({"snapshot": {"humans": [)" << humans << R"(], "agents": [
        {"id": "general:ada", "title": "Ada", "status": "Running", "kind": "general",
         "psw": {"problem": "p", "solution": "s", "watch": "w"}, "details": [], "actions": [],
         "insight": {"itemId": "general:ada", "activity": "", "thread": []}}]}})";
    std::filesystem::rename(partial, target);
}

// Sets NAME=value in a list of "NAME=value" entries.
void setVariable(std::vector<std::string>& environment, const std::string& name,
                 const std::string& value) {
    std::erase_if(environment, [&](const std::string& entry) {
        return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    environment.push_back(name + "=" + value);
}

class NeedsYouAcrossProjectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus.up())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        char pattern[] = "/tmp/tessary-attention-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        alpha = scratch / "alpha";
        beta = scratch / "beta";
        script(alpha, {question("alpha-1", "Pick a database")});
        script(beta, {question("beta-1", "Approve the rollout")});

        server.emplace(bus.connect(), std::vector<std::string>{"body", "actions"});
        dockConnection = bus.connect();
        dock.emplace(dockConnection.get());
        app = bus.connect();
        notifications.emplace(app.get());
        launcher.emplace(app.get());

        auto launch = bridge::BridgeLaunchContext::fromProcess();
        setVariable(launch.environment, "TESSARY_HOME", (scratch / "home").string());
        setVariable(launch.environment, "TESSARY_TELEMETRY_DISABLED", "1");
        store.emplace(store::AppStoreContext{
            .scheduler = scheduler,
            .desktop = desktop,
            .folderChooser = chooser,
            .defaults = &storeDefaults,
            .remember = store::RememberRepository::no,
            .bridge = std::make_unique<bridge::BridgeClient>(
                scheduler, std::string(TESSARY_ENGINE_PATH), std::move(launch)),
            .arguments = {"tessary-desktop"},
            .environment = {{"TESSARY_HOME", (scratch / "home").string()}},
            .handoffHost = {scratch.string(), scratch.string(), std::nullopt}});

        settings.storeRaw(preferences::keys::notifications, true);
        prefs.emplace(settings, scheduler,
                      preferences::DesktopSeams{appearance, taskbar, loginItem, *notifications,
                                                focus, *launcher, systemSettings, menuEntry},
                      preferences::SystemAccess::live);
        delegate.emplace(AppDelegate::Setup{settings, {}, {}, {}});
        notifications->setClickHandler([this](const platform::NotificationClick& click) {
            delegate->notificationClicked(click);
        });
    }

    void TearDown() override {
        if (store)
            store->stop();
        delegate.reset();
        prefs.reset();
        store.reset();
        // Let the stopped engine's exit be reaped.
        while (g_main_context_iteration(nullptr, false)) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    bool waitFor(const std::function<bool()>& condition) { return spinUntil(condition, deadline); }

    // The store shows `root`, its request done.
    bool shows(const std::filesystem::path& root) {
        return !store->isBusy() && store->snapshot() && store->snapshot()->repo.root == root;
    }

    std::int64_t badgeCount() const {
        return dock->updates.empty() ? 0 : dock->updates.back().count.value_or(-1);
    }

    tessary::testing::PrivateBus bus;
    std::filesystem::path scratch, alpha, beta;
    std::optional<tessary::testing::FakeNotificationServer> server;
    platform::gio::Ref<GDBusConnection> dockConnection, app;
    std::optional<tessary::testing::DockListener> dock;
    std::optional<platform::FreedesktopNotifications> notifications;
    std::optional<platform::UnityLauncherEntry> launcher;

    core::GLibScheduler scheduler;
    platform::FakeDesktopServices desktop;
    platform::FakeFolderChooser chooser;
    platform::MemoryDefaults storeDefaults;
    platform::MemoryDefaults settings;
    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FocusFlag focus;  // the app is not the active one
    platform::FakeSystemSettings systemSettings;
    platform::FakeMenuEntry menuEntry;
    integrations::AppUpdater updater{{}, scheduler, nullptr, nullptr, nullptr};
    integrations::UsageTelemetry telemetry{scheduler, [] { return std::nullopt; }};
    std::optional<store::AppStore> store;
    std::optional<preferences::AppPreferences> prefs;
    std::optional<AppDelegate> delegate;
};

TEST_F(NeedsYouAcrossProjectsTest, AnItemInAProjectNotOnViewIsCountedAnnouncedAndSelectedOnClick) {
    // Both projects open, alpha on view.
    store->connect(beta.string());
    ASSERT_TRUE(waitFor([&] { return shows(beta); })) << store->error().value_or("no error");
    store->openProject(alpha.string());
    ASSERT_TRUE(waitFor([&] { return shows(alpha); })) << store->error().value_or("no error");

    delegate->openMainWindow = [] {};
    delegate->contentShown(*store, updater, telemetry, *prefs);
    // Both projects' questions count, not only the one on view.
    ASSERT_TRUE(waitFor([&] { return badgeCount() == 2; })) << "badge " << badgeCount();
    ASSERT_TRUE(prefs->ledger().known());
    EXPECT_TRUE(server->received().empty()) << "what waits at first is taken as known";

    // A new question in the project that is not on view.
    script(beta, {question("beta-1", "Approve the rollout"),
                  question("beta-2", "Rotate the signing key")});
    ASSERT_TRUE(waitFor([&] { return !server->received().empty(); }))
        << "never announced; badge " << badgeCount();
    const auto announced = server->received().front();
    EXPECT_EQ(announced.summary, "Needs you \u00B7 beta");
    EXPECT_EQ(announced.body, "Rotate the signing key");
    EXPECT_TRUE(waitFor([&] { return badgeCount() == 3; })) << "badge " << badgeCount();
    EXPECT_EQ(store->snapshot()->repo.root, alpha.string()) << "the view stayed on alpha";

    // The click opens beta with the announced question selected.
    store->setSelectedID("alpha-1");
    server->emitActionInvoked(announced.id, "default");
    ASSERT_TRUE(waitFor([&] { return shows(beta); })) << store->error().value_or("no error");
    EXPECT_EQ(store->selectedID(), "beta-2");
    EXPECT_EQ(store->section(), model::WorkspaceSection::work);
    // Let the preferences take the new project's snapshot before looking.
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(launcher->count(), 3u) << "switching the view keeps counting both projects";

    // A click for the project on view selects at once.
    store->setSelectedID("general:ada");
    server->emitActionInvoked(announced.id, "default");
    ASSERT_TRUE(waitFor([&] { return store->selectedID() == "beta-2"; }));
    EXPECT_EQ(store->repository(), beta.string());
}

}  // namespace
}  // namespace tessary::shell
