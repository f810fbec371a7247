// The web workspace bound to a real store, preferences, updater and telemetry
// switch: the document reads their current values, and intents reach them.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "StoreHarness.h"
#include "model/Codec.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLauncherBadge.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeNotificationService.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "web/AppIntentTargets.h"
#include "web/AppWorkspaceState.h"
#include "web/IntentDispatcher.h"

namespace tessary::web {
namespace {

using store::testing::makeSnapshot;

class AppWorkspaceTest : public store::testing::StoreTest {
  protected:
    AppWorkspaceTest() {
        connectWith(makeSnapshot("/work/repo"));
        preferences.emplace(defaults, scheduler,
                            preferences::DesktopSeams{appearance, taskbar, loginItem, notifications,
                                                      focus, badge, settings, menuEntry},
                            preferences::SystemAccess::none);
        targets.emplace(*store, *preferences, updater, telemetry, scheduler);
        dispatcher.emplace(targets->store(), targets->preferences(), targets->updater(),
                           targets->telemetry(), channel);
    }

    boost::json::object document() {
        const auto bytes =
            currentWorkspaceState(*store, updater, telemetry, *preferences, bundle).jsonData();
        EXPECT_TRUE(bytes);
        return boost::json::parse(bytes.value()).as_object();
    }

    void post(const boost::json::object& body) {
        const auto intent = WebWorkspaceIntent::parse(body);
        ASSERT_TRUE(intent);
        dispatcher->dispatch(*intent);
    }

    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FakeNotificationService notifications;
    platform::FocusFlag focus;
    platform::FakeLauncherBadge badge;
    platform::FakeSystemSettings settings;
    platform::FakeMenuEntry menuEntry;
    core::BundleInfo bundle = core::BundleInfo::parse(R"({"CFBundleShortVersionString":"0.3.1"})");
    integrations::AppUpdater updater{{{}, bundle}, scheduler, nullptr, nullptr, nullptr};
    integrations::UsageTelemetry telemetry{scheduler, [] { return std::nullopt; }};
    PageChannel channel{
        {[] { return Result<StateDocument>(StateDocument("{}")); }, [] { return std::nullopt; },
         [](const StateDocument&, PageChannel::Completion) {}, [](const std::string&) {}}};
    std::optional<preferences::AppPreferences> preferences;
    std::optional<AppIntentTargets> targets;
    std::optional<IntentDispatcher> dispatcher;
};

TEST_F(AppWorkspaceTest, DocumentReadsTheObjectsCurrentValues) {
    // A tray host shows the tray item, so the taskbar entry may go.
    preferences->setTrayItemShown(true);
    preferences->setShowInDock(false);
    store->markLogsSeen("2025-01-01T00:00:00Z", "/work/repo");

    auto held = document();
    EXPECT_EQ(held.at("repository"), "/work/repo");
    EXPECT_EQ(held.at("snapshot").at("repo").at("root"), "/work/repo");
    EXPECT_EQ(held.at("logsSeenAt"), "2025-01-01T00:00:00Z");
    EXPECT_EQ(held.at("sketchbook").at("repository"), "/work/repo");
    EXPECT_TRUE(held.at("availableUpdate").is_null());
    const auto& settingsBlock = held.at("settings");
    EXPECT_EQ(settingsBlock.at("version"), "0.3.1");
    EXPECT_EQ(settingsBlock.at("updates").at("configured"), false);
    EXPECT_EQ(settingsBlock.at("telemetry").at("available"), false);
    EXPECT_EQ(settingsBlock.at("mac").at("dock"), false);
    EXPECT_EQ(settingsBlock.at("mac").at("menuBar"), true);
    EXPECT_EQ(settingsBlock.at("mac").at("trayShown"), true);
    EXPECT_EQ(settingsBlock.at("mac").at("taskbarHideable"), true);
    EXPECT_FALSE(settingsBlock.at("mac").as_object().contains("sandboxOff"));
    // Preferences without system access read no menu entry and offer none.
    EXPECT_EQ(settingsBlock.at("mac").at("menuEntry"), "unavailable");
    EXPECT_EQ(settingsBlock.at("mac").at("menuEntryOffer"), false);

    // A new folder: no journal, no snapshot yet, and the other folder's
    // logs-seen mark does not show.
    store->connect("/work/other");
    settle();
    const auto switched = document();
    EXPECT_FALSE(switched.contains("sketchbook"));
    EXPECT_TRUE(switched.at("snapshot").is_null());
    EXPECT_TRUE(switched.at("logsSeenAt").is_null());
}

TEST_F(AppWorkspaceTest, TheDocumentSaysWhyTheSandboxIsOff) {
    WorkspaceDocument confined(*store, updater, telemetry, *preferences, bundle);
    WorkspaceDocument unconfined(*store, updater, telemetry, *preferences, bundle,
                                 SandboxOff("bwrap: No permissions to create a new namespace"));
    const auto macOf = [](WorkspaceDocument& kept) {
        return boost::json::parse(kept.build().value().whole())
            .at("settings")
            .at("mac")
            .as_object();
    };
    EXPECT_FALSE(macOf(confined).contains("sandboxOff"));
    EXPECT_EQ(macOf(unconfined).at("sandboxOff"),
              "bwrap: No permissions to create a new namespace");
}

TEST_F(AppWorkspaceTest, TheKeptSnapshotFollowsEveryChangeOfTheStore) {
    using namespace std::chrono_literals;
    WorkspaceDocument kept(*store, updater, telemetry, *preferences, bundle);
    const auto expectSameBytes = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto fresh =
            currentWorkspaceState(*store, updater, telemetry, *preferences, bundle).jsonData();
        const auto built = kept.build();
        ASSERT_TRUE(fresh && built);
        EXPECT_EQ(built->whole(), *fresh);
        // The snapshot is held as its own part, for deliveries that leave it
        // out: exactly the snapshot's own text, in its place.
        const auto& part = built->snapshot();
        if (const auto& snapshot = store->snapshot()) {
            const auto alone = WebWorkspaceState::encodeSnapshot(*snapshot);
            ASSERT_TRUE(part && alone);
            EXPECT_EQ(*part->text, *alone);
            EXPECT_EQ(built->slice(part->at - 11, part->at), R"("snapshot":)");
        } else {
            EXPECT_FALSE(part);
        }
    };
    expectSameBytes("first");
    post({{"type", "select"}, {"id", "general:ada"}});
    expectSameBytes("another selection");

    // The engine's next snapshot, then an action's reply with one of its own.
    auto next = makeSnapshot("/work/repo", "renamed");
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", store::testing::snapshotReply(next, "t2"));
    settle();
    expectSameBytes("a polled snapshot");
    EXPECT_NE(kept.build()->whole().find("renamed"), std::string::npos);

    // A long reply, read off the main thread, brings its snapshot's text; the
    // document takes that text, known to read as JSON. The next reply comes
    // without one and is written here again, never the stale text.
    for (const char* name : {"carried", "written here"}) {
        auto reply = store::testing::snapshotReply(makeSnapshot("/work/repo", name), name);
        const bool carried = std::string(name) == "carried";
        if (carried)
            reply.encodedSnapshot.text = std::make_shared<const std::string>(
                model::encodeRecord(*reply.snapshot, model::KeyOrder::sorted).value());
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", std::move(reply));
        settle();
        expectSameBytes(name);
        const auto built = kept.build();
        EXPECT_NE(built->whole().find(name), std::string::npos);
        EXPECT_EQ(built->snapshot()->check,
                  carried ? SnapshotPart::Check::readsAsJSON : SnapshotPart::Check::unknown);
    }

    store->connect("/work/other");
    settle();
    expectSameBytes("another folder, no snapshot yet");
}

TEST_F(AppWorkspaceTest, IntentsReachTheStoreAndThePreferences) {
    post({{"type", "select"}, {"id", "general:ada"}});
    EXPECT_EQ(store->selectedID(), "general:ada");
    post({{"type", "section"}, {"value", "Settings"}});
    EXPECT_EQ(store->section(), model::WorkspaceSection::settings);

    store->setError("Could not read.", store::ErrorSource::read);
    post({{"type", "dismissError"}});
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_EQ(store->errorSource(), std::nullopt);

    const auto requestsBefore = bridge->requests.size();
    post({{"type", "refresh"}});
    EXPECT_EQ(bridge->requests.size(), requestsBefore) << "the refresh starts on a later turn";
    settle();
    EXPECT_EQ(bridge->requests.size(), requestsBefore + 1);
    EXPECT_EQ(bridge->requests.back().method, "snapshot");

    post({{"type", "appearance"}, {"value", "dark"}});
    EXPECT_EQ(preferences->appearance(), platform::Appearance::dark);
    post({{"type", "menuBar"}, {"enabled", false}});
    EXPECT_FALSE(preferences->showInMenuBar());
}

}  // namespace
}  // namespace tessary::web
