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
using testing::roundTrip;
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

// What the entry answers to a dock's Query: count and visibility, if any.
struct Answer {
    bool answered = false;
    std::optional<std::int64_t> count;
    std::optional<bool> visible;
};

Answer query(GDBusConnection* dock, GDBusConnection* app) {
    // Asked without blocking: the entry answers from this thread's main loop.
    Answer answer;
    g_dbus_connection_call(
        dock, g_dbus_connection_get_unique_name(app), UnityLauncherEntry::objectPath,
        UnityLauncherEntry::interfaceName, "Query", nullptr, G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& out = *static_cast<Answer*>(data);
            out.answered = true;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (!reply)
                return;
            GVariant* properties = g_variant_get_child_value(reply, 0);
            std::int64_t count = 0;
            gboolean visible = FALSE;
            if (g_variant_lookup(properties, "count", "x", &count))
                out.count = count;
            if (g_variant_lookup(properties, "count-visible", "b", &visible))
                out.visible = visible;
            g_variant_unref(properties);
            g_variant_unref(reply);
        },
        &answer);
    spinUntil([&] { return answer.answered; });
    return answer;
}

// A dock that starts after the app, or restarts, has missed the Update
// signals: it is sent the count when it takes its name, and may ask.
TEST(LauncherBadgeBusTest, ADockThatStartsLaterGetsTheCountAndMayAskForIt) {
    PrivateBus bus;
    if (!bus.up())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    auto dock = bus.connect();
    auto app = bus.connect();
    DockListener listener(dock.get());
    UnityLauncherEntry badge(app.get());

    struct Case {
        std::size_t count;
        bool visible;
    };
    const Case cases[] = {{4, true}, {0, false}, {250, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        badge.setCount(c.count);
        // The change's own signal, first.
        ASSERT_TRUE(spinUntil([&] {
            return !listener.updates.empty() &&
                   listener.updates.back().count == static_cast<std::int64_t>(c.count);
        }));
        listener.updates.clear();
        // The dock starts (again) and takes its name.
        const guint owner = g_bus_own_name_on_connection(dock.get(), UnityLauncherEntry::dockName,
                                                         G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                         nullptr, nullptr, nullptr);
        ASSERT_TRUE(spinUntil([&] { return !listener.updates.empty(); }));
        const auto& update = listener.updates.back();
        EXPECT_EQ(update.sender, g_dbus_connection_get_unique_name(app.get()));
        EXPECT_EQ(update.path, UnityLauncherEntry::objectPath);
        EXPECT_EQ(update.uri, UnityLauncherEntry::applicationUri);
        EXPECT_EQ(update.count, static_cast<std::int64_t>(c.count));
        EXPECT_EQ(update.visible, c.visible);

        const auto answer = query(dock.get(), app.get());
        EXPECT_EQ(answer.count, static_cast<std::int64_t>(c.count));
        EXPECT_EQ(answer.visible, c.visible);

        // The dock goes away.
        g_bus_unown_name(owner);
        roundTrip(dock.get());
        roundTrip(app.get());
    }
}

}  // namespace
}  // namespace tessary
