#include "PrivateBus.h"

#include <glib.h>

namespace tessary::testing {

PrivateBus::PrivateBus() {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    if (!daemon)
        return;
    g_free(daemon);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    up_ = g_test_dbus_get_bus_address(bus_) != nullptr;
}

PrivateBus::~PrivateBus() {
    if (!bus_)
        return;
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
}

platform::gio::Ref<GDBusConnection> PrivateBus::connect() const {
    GError* raw = nullptr;
    auto* connection = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    platform::gio::Error error(raw);
    return platform::gio::Ref<GDBusConnection>::adopt(connection);
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr))
            g_usleep(1000);
    }
    return true;
}

void roundTrip(GDBusConnection* connection) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
}

}  // namespace tessary::testing
