// Needs-you notifications and the launcher badge from the preferences down to
// a notification server and a dock on a private bus, and a click back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DockListener.h"
#include "FakeNotificationServer.h"
#include "PrivateBus.h"
#include "Snapshots.h"
#include "core/GLibScheduler.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/MemoryDefaults.h"
#include "platform/UnityLauncherEntry.h"
#include "preferences/AppPreferences.h"

namespace tessary {
namespace {

using preferences::AppPreferences;
using testing::roundTrip;
using testing::spinUntil;

// The preferences with notifications on, over the real notification and
// launcher services on `app`'s connection, fed from `snapshot`.
struct LivePreferences {
    // The notifications key is stored before the preferences are built, so they start with
    // notifications on; prefs sits in an optional so it can be built in the body after every
    // member it refers to, and, declared last, it is destroyed first.
    explicit LivePreferences(GDBusConnection* app) : notifications(app), badge(app) {
        defaults.storeRaw(preferences::keys::notifications, true);
        prefs.emplace(defaults, scheduler,
                      preferences::DesktopSeams{appearance, taskbar, loginItem, notifications,
                                                focus, badge, settings, menuEntry},
                      preferences::SystemAccess::live);
        // Starts from the snapshot's current value and follows its later changes.
        prefs->start(snapshot.didChange(), snapshot.get());
    }

    core::GLibScheduler scheduler;
    platform::MemoryDefaults defaults;
    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FreedesktopNotifications notifications;
    platform::FocusFlag focus;
    platform::UnityLauncherEntry badge;
    platform::FakeSystemSettings settings;
    platform::FakeMenuEntry menuEntry;
    core::Observable<AppPreferences::Snapshot> snapshot;
    std::optional<AppPreferences> prefs;
};

// The first snapshot's item "old" only sets the dock's count to 1; the server later holds exactly
// two notifications, so items already present at the start are not announced.
TEST(NeedsYouBusTest, NewItemsReachTheServerAndTheDockAndAClickComesBack) {
    testing::PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    testing::FakeNotificationServer server(bus.connect(), {"body", "body-markup", "actions"});
    auto dockConnection = bus.connect();
    testing::DockListener dock(dockConnection.get());
    auto app = bus.connect();

    LivePreferences live(app.get());
    auto& snapshot = live.snapshot;
    auto& prefs = *live.prefs;
    std::vector<platform::NotificationClick> clicks;
    live.notifications.setClickHandler(
        [&](const platform::NotificationClick& click) { clicks.push_back(click); });

    snapshot.set(testing::waitingSnapshot({"old"}));
    ASSERT_TRUE(spinUntil([&] { return dock.updates.size() == 1; }));
    EXPECT_FALSE(prefs.notificationsBlocked());

    auto next = testing::waitingSnapshot({"old"});
    next.waiting->push_back(testing::waitingItem("new-1", "alpha"));
    // A title with markup characters, used to check how the body is escaped.
    next.waiting->push_back({"new-2", "Merge <main> & ship", "/work/beta", "beta"});
    next.projects = {{testing::project("alpha", true), testing::project("beta", true)}};
    snapshot.set(next);
    ASSERT_TRUE(spinUntil([&] { return server.received().size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return dock.updates.size() == 2; }));

    EXPECT_EQ(dock.updates[0].count, 1);
    // Three: "old" plus the two new items.
    EXPECT_EQ(dock.updates[1].count, 3);
    const auto& second = server.received()[1];
    // The summary names the item's project after a middle dot.
    EXPECT_EQ(second.summary, "Needs you \u00B7 beta");
    EXPECT_EQ(second.body, "Merge &lt;main&gt; &amp; ship");

    // A default-action click on the second notification must come back as that item's identifier
    // and project root.
    server.emitActionInvoked(second.id, "default");
    ASSERT_TRUE(spinUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks[0].identifier, "new-2");
    EXPECT_EQ(clicks[0].projectRoot, "/work/beta");
}

// Connecting publishes no snapshot before the engine's first reply; the dock
// must not see the badge drop to zero and come back each time.
TEST(NeedsYouBusTest, TheDockKeepsTheCountWhileTheStoreHoldsNoSnapshot) {
    // Clearing the snapshot to nullopt and restoring it twice must not reach the dock: counts must
    // be exactly 2 then 3, with no zero and no repeated 2.
    testing::PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    auto dockConnection = bus.connect();
    testing::DockListener dock(dockConnection.get());
    auto app = bus.connect();

    LivePreferences live(app.get());
    auto& snapshot = live.snapshot;
    snapshot.set(testing::waitingSnapshot({"a", "b"}));
    ASSERT_TRUE(spinUntil([&] { return dock.updates.size() == 1; }));
    for (int reconnect = 0; reconnect < 2; ++reconnect) {
        snapshot.set(std::nullopt);
        // The task that handles it runs, and sends whatever it sends.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        snapshot.set(testing::waitingSnapshot({"a", "b"}));
    }
    // A change the dock must see, so everything before it has arrived.
    snapshot.set(testing::waitingSnapshot({"a", "b", "c"}));
    ASSERT_TRUE(spinUntil([&] { return dock.updates.size() >= 2; }));
    // A round trip on the dock's connection lets any trailing update arrive before the counts are
    // checked.
    roundTrip(dockConnection.get());
    std::vector<std::optional<std::int64_t>> counts;
    for (const auto& update : dock.updates)
        counts.push_back(update.count);
    EXPECT_EQ(counts, (std::vector<std::optional<std::int64_t>>{2, 3}));
}

// A 5 << 20 (5,242,880 character) title must reach the server as a body of 299 characters followed
// by an ellipsis.
TEST(NeedsYouBusTest, AHugeTitleReachesTheServerCutToWhatANotificationShows) {
    testing::PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    testing::FakeNotificationServer server(bus.connect(), {"body"});
    auto app = bus.connect();

    LivePreferences live(app.get());
    auto& snapshot = live.snapshot;
    auto& prefs = *live.prefs;
    snapshot.set(testing::waitingSnapshot({}));
    // Waits until the empty first snapshot has been taken in, so the huge item arrives as a new
    // one.
    ASSERT_TRUE(spinUntil([&] { return prefs.ledger().known().has_value(); }));

    auto next = testing::waitingSnapshot({});
    next.waiting->push_back({"huge", std::string(5 << 20, 'x'), "/work/alpha", "alpha"});
    snapshot.set(next);
    ASSERT_TRUE(spinUntil([&] { return server.received().size() == 1; }));
    EXPECT_EQ(server.received()[0].body, std::string(299, 'x') + "\u2026");
}

}  // namespace
}  // namespace tessary
