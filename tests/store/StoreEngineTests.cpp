// The store against the reference engine through the real bridge, on a real
// GLib main loop: connect, the first snapshot, an action with text whose job
// finishes, a project switch and the all-projects view.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "LogCapture.h"
#include "StoreHarness.h"
#include "bridge/BridgeClient.h"
#include "core/GLibScheduler.h"
#include "platform/FakeDesktopServices.h"
#include "platform/FakeFolderChooser.h"
#include "platform/MemoryDefaults.h"
#include "store/AppStore.h"

namespace tessary::store::testing {
namespace {

// Generous: the engine's job takes half a second and polling runs every
// three; this only bounds a test that went wrong.
constexpr auto overallDeadline = std::chrono::seconds(60);

class StoreEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_regular_file(TESSARY_ENGINE_PATH)) << TESSARY_ENGINE_PATH;
        first = folder.path() / "first";
        second = folder.path() / "second";
        std::filesystem::create_directories(first);
        std::filesystem::create_directories(second);

        auto launch = bridge::BridgeLaunchContext::fromProcess();
        setVariable(launch.environment, "TESSARY_HOME", (folder.path() / "home").string());
        setVariable(launch.environment, "TESSARY_DEMO_JOB_SECONDS", "0.5");
        setVariable(launch.environment, "TESSARY_TELEMETRY_DISABLED", "1");
        auto client = std::make_unique<bridge::BridgeClient>(
            scheduler, std::string(TESSARY_ENGINE_PATH), std::move(launch));

        store = std::make_unique<AppStore>(AppStoreContext{
            .scheduler = scheduler,
            .desktop = desktop,
            .folderChooser = chooser,
            .defaults = &defaults,
            .remember = RememberRepository::yes,
            .bridge = std::move(client),
            .arguments = {"tessary-desktop"},
            .environment = {{"TESSARY_HOME", (folder.path() / "home").string()}},
            .handoffHost = {folder.path().string(), folder.path().string(), std::nullopt}});
    }

    void TearDown() override {
        if (store) {
            store->stop();
        }
        store.reset();
        // Let the stopped engine's exit be reaped before the next test.
        while (g_main_context_iteration(nullptr, false)) {
        }
    }

    // Runs the main loop until the condition holds; false at the deadline.
    bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + overallDeadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            g_main_context_iteration(nullptr, true);
        }
        return true;
    }

    const DesktopAction* action(const std::string& id) const {
        return store->snapshot() ? store->snapshot()->findAction(id) : nullptr;
    }

    core::GLibScheduler scheduler;
    platform::FakeDesktopServices desktop;
    platform::FakeFolderChooser chooser;
    platform::MemoryDefaults defaults;
    TemporaryFolder folder;
    std::filesystem::path first;
    std::filesystem::path second;
    std::unique_ptr<AppStore> store;
};

TEST_F(StoreEngineTest, ConnectRunAJobAndSwitchProjects) {
    store->connect(first.string());
    ASSERT_TRUE(store->isConnected()) << store->error().value_or("");
    ASSERT_TRUE(waitFor([&] { return store->snapshot().has_value(); }))
        << store->error().value_or("no error");
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->snapshot()->repo.root, first.string());
    EXPECT_EQ(store->repository(), first.string());
    EXPECT_EQ(store->windowTitle(), "Tessary \u2014 " + store->snapshot()->repo.name);
    EXPECT_EQ(defaults.string("Tessary.repository"), first.string());
    EXPECT_TRUE(store->sketchbook());

    // An action that needs text first asks for it, then runs with it.
    const DesktopAction* scout = action("send-scout");
    ASSERT_NE(scout, nullptr);
    store->requestAction(*scout, std::nullopt);
    ASSERT_TRUE(store->pendingAction());
    store->setActionText("  look around the billing code  ");
    store->submitAction();
    ASSERT_TRUE(waitFor([&] { return store->notice().has_value(); }))
        << store->error().value_or("no error");
    EXPECT_EQ(store->notice()->rfind("Started ", 0), 0u) << *store->notice();
    EXPECT_FALSE(store->error());

    // The job ends by itself; a later poll turns the notice into its end.
    ASSERT_TRUE(waitFor([&] {
        return store->notice() && store->notice()->rfind("Finished: ", 0) == 0;
    })) << store->notice().value_or("no notice");
    EXPECT_NE(store->notice()->find("look around the billing code"), std::string::npos)
        << *store->notice();

    // Switch to another folder as a project.
    store->openProject(second.string());
    ASSERT_TRUE(waitFor([&] {
        return !store->isBusy() && store->snapshot() &&
               store->snapshot()->repo.root == second.string();
    })) << store->error().value_or("no error");
    EXPECT_EQ(store->repository(), second.string());
    EXPECT_EQ(defaults.string("Tessary.repository"), second.string());
    EXPECT_FALSE(store->error());

    // And to every project at once.
    store->openProject("all");
    ASSERT_TRUE(waitFor([&] {
        return !store->isBusy() && store->snapshot() && store->snapshot()->coversAllProjects();
    })) << store->error().value_or("no error");
    EXPECT_EQ(store->windowTitle(), "Tessary \u2014 All Projects");
    EXPECT_FALSE(store->setupVisible());
    EXPECT_EQ(defaults.string("Tessary.repository"), second.string());
    EXPECT_TRUE(store->isConnected());
    EXPECT_FALSE(store->error());
}

TEST_F(StoreEngineTest, AConnectorTokenNeverReachesTheLog) {
    const std::string token = "lin_api_0123456789abcdefSECRET";
    tessary::testing::LogCapture log;
    store->connect(first.string());
    ASSERT_TRUE(waitFor([&] { return store->snapshot().has_value(); }))
        << store->error().value_or("no error");

    const DesktopAction* addKey = action("connector-linear-token");
    ASSERT_NE(addKey, nullptr);
    // The page sends a key with the action that takes it.
    store->requestAction(*addKey, token);
    // The engine takes the key and marks the connector connected.
    ASSERT_TRUE(waitFor([&] {
        const auto& connectors = store->snapshot()->connectors;
        return std::any_of(connectors.begin(), connectors.end(), [](const auto& connector) {
            return connector.id == "linear" && connector.connected;
        });
    })) << store->error().value_or("no error");

    // The log did follow the engine and the request, so its silence about
    // the token means something.
    EXPECT_TRUE(log.has(G_LOG_LEVEL_MESSAGE, "engine started")) << log.text();
    EXPECT_TRUE(log.has(G_LOG_LEVEL_DEBUG, ": action")) << log.text();
    EXPECT_FALSE(log.anyLineHolds(token)) << log.text();
}

}  // namespace
}  // namespace tessary::store::testing
