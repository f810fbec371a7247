// The launcher badge's Update signal, as a dock listening on a private bus
// receives it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DockListener.h"
#include "PrivateBus.h"
#include "platform/UnityLauncherEntry.h"

namespace tessary {
namespace {

using platform::UnityLauncherEntry;
using testing::DockListener;
using testing::PrivateBus;
using testing::spinUntil;

TEST(LauncherBadgeBusTest, SendsTheRealCountAndVisibilityOnlyWhenTheCountChanges) {
    PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    auto dock = bus.connect();
    auto app = bus.connect();
    DockListener listener(dock.get());
    UnityLauncherEntry badge(app.get());

    badge.setCount(3);
    badge.setCount(3);
    // Past the app's own "99+": the dock shows the count its own way.
    badge.setCount(120);
    badge.setCount(0);
    badge.setCount(0);
    badge.setCount(1);
    ASSERT_TRUE(spinUntil([&] { return listener.updates.size() >= 4; }));

    struct Expected {
        std::int64_t count;
        bool visible;
    };
    const Expected expected[] = {{3, true}, {120, true}, {0, false}, {1, true}};
    ASSERT_EQ(listener.updates.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& update = listener.updates[i];
        EXPECT_EQ(update.sender, g_dbus_connection_get_unique_name(app.get()));
        EXPECT_EQ(update.path, UnityLauncherEntry::objectPath);
        EXPECT_EQ(update.uri, "application://app.tessary.Tessary.desktop");
        EXPECT_EQ(update.count, expected[i].count) << i;
        EXPECT_EQ(update.visible, expected[i].visible) << i;
    }
    EXPECT_EQ(badge.count(), 1u);
}

}  // namespace
}  // namespace tessary
