// AppPreferences following a real AppStore: each snapshot the store applies
// reaches the ledger, the notifications and the badge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreHarness.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLauncherBadge.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeNotificationService.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "preferences/AppPreferences.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using preferences::AppPreferences;
using store::testing::makeSnapshot;
using store::testing::snapshotReply;

class PreferencesWithStoreTest : public store::testing::StoreTest {
  protected:
    // The store's snapshot with one waiting item per id.
    static model::DesktopSnapshot withWaiting(const std::vector<std::string>& ids) {
        auto snapshot = makeSnapshot("/work/repo");
        auto& waiting = snapshot.waiting.emplace();
        for (const auto& id : ids)
            waiting.push_back({id, "Title " + id, "/work/repo", "repo"});
        return snapshot;
    }

    // The next poll brings `snapshot`.
    void poll(model::DesktopSnapshot snapshot) {
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", snapshotReply(std::move(snapshot)));
        scheduler.runPending();
    }

    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FakeNotificationService notifications;
    platform::FocusFlag focus;
    platform::FakeLauncherBadge badge;
    platform::FakeSystemSettings settings;
    platform::FakeMenuEntry menuEntry;
};

TEST_F(PreferencesWithStoreTest, EachAppliedSnapshotDrivesTheNotificationsAndTheBadge) {
    defaults.storeRaw(preferences::keys::notifications, true);
    connectWith(withWaiting({"a"}));
    AppPreferences prefs(
        defaults, scheduler,
        {appearance, taskbar, loginItem, notifications, focus, badge, settings, menuEntry},
        preferences::SystemAccess::live);
    prefs.start(*store);
    notifications.answer(platform::NotificationAvailability::available);
    scheduler.runPending();
    EXPECT_EQ(badge.current, 1u) << "the snapshot held at start counts";
    EXPECT_TRUE(notifications.posted.empty());

    poll(withWaiting({"a", "b"}));
    EXPECT_EQ(badge.current, 2u);
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(notifications.posted[0].identifier, "b");
    EXPECT_EQ(notifications.posted[0].projectRoot, "/work/repo");

    // A refresh and an action's reply applied in one main-loop turn: the
    // item only the first of them lists is announced too.
    store->refresh();
    store->requestAction(store::testing::makeAction("act"), std::nullopt);
    scheduler.runPending();
    bridge->completeLatest("snapshot", snapshotReply(withWaiting({"a", "b", "c"})));
    bridge->completeLatest("action", store::testing::resultReply(store::testing::makeResult("Done"),
                                                                 withWaiting({"a", "b", "d"})));
    scheduler.runPending();
    ASSERT_EQ(notifications.posted.size(), 3u);
    EXPECT_EQ(notifications.posted[1].identifier, "c");
    EXPECT_EQ(notifications.posted[2].identifier, "d");
    EXPECT_EQ(badge.current, 3u);

    // Switching folders drops the snapshot, which says nothing about the
    // waiting items: the badge keeps its count until the new folder's first
    // snapshot gives one.
    store->connect("/work/other");
    scheduler.runPending();
    EXPECT_EQ(badge.current, 3u);
    auto other = makeSnapshot("/work/other");
    other.waiting.emplace();
    bridge->completeLatest("snapshot", snapshotReply(std::move(other)));
    scheduler.runPending();
    EXPECT_EQ(badge.current, 0u);
    EXPECT_EQ(badge.sets, (std::vector<std::size_t>{1, 2, 3, 0}));
}

}  // namespace
}  // namespace tessary
