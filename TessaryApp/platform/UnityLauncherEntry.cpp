#include "platform/UnityLauncherEntry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessary::platform {

UnityLauncherEntry::UnityLauncherEntry(GDBusConnection* connection)
    : connection_(gio::Ref<GDBusConnection>::retain(connection)) {}

void UnityLauncherEntry::setCount(std::size_t count) {
    if (count == count_ || !connection_)
        return;
    const auto sent = static_cast<std::int64_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::int64_t>::max()));
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(sent));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    const bool emitted = g_dbus_connection_emit_signal(
        connection_.get(), nullptr, objectPath, "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(sa{sv})", applicationUri, &properties), nullptr);
    // A count that did not reach the bus is not the one shown; the next
    // change tries again.
    if (emitted)
        count_ = count;
}

}  // namespace tessary::platform
