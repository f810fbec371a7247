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

TEST(LauncherBadgeBusTest, SendsCountAndVisibilityOnlyWhenTheLabelChanges) {
    PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    auto dock = bus.connect();
    auto app = bus.connect();
    DockListener listener(dock.get());
    UnityLauncherEntry badge(app.get());

    badge.setLabel("3");
    badge.setLabel("3");
    badge.setLabel("99+");
    badge.setLabel(std::nullopt);
    badge.setLabel(std::nullopt);
    badge.setLabel("1");
    ASSERT_TRUE(spinUntil([&] { return listener.updates.size() >= 4; }));

    struct Expected {
        std::int64_t count;
        bool visible;
    };
    const Expected expected[] = {{3, true}, {99, true}, {0, false}, {1, true}};
    ASSERT_EQ(listener.updates.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& update = listener.updates[i];
        EXPECT_EQ(update.sender, g_dbus_connection_get_unique_name(app.get()));
        EXPECT_EQ(update.path, UnityLauncherEntry::objectPath);
        EXPECT_EQ(update.uri, "application://app.tessary.Tessary.desktop");
        EXPECT_EQ(update.count, expected[i].count) << i;
        EXPECT_EQ(update.visible, expected[i].visible) << i;
    }
    EXPECT_EQ(badge.label(), "1");
}

TEST(LauncherBadgeBusTest, CountForEachLabel) {
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {std::nullopt, 0}, {"1", 1}, {"42", 42}, {"99", 99}, {"99+", 99}, {"", 0}, {"x", 0},
    };
    for (const auto& [label, count] : cases)
        EXPECT_EQ(platform::launcherCount(label), count) << label.value_or("(none)");
}

}  // namespace
}  // namespace tessary
