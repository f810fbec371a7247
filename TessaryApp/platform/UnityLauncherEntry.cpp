#include "platform/UnityLauncherEntry.h"

#include <charconv>

namespace tessary::platform {

std::int64_t launcherCount(const std::optional<std::string>& label) {
    if (!label)
        return 0;
    std::int64_t count = 0;
    const auto* begin = label->data();
    const auto* end = begin + label->size();
    const auto [stop, problem] = std::from_chars(begin, end, count);
    if (problem != std::errc{} || count < 0)
        return 0;
    return stop == end ? count : 99;
}

UnityLauncherEntry::UnityLauncherEntry(GDBusConnection* connection)
    : connection_(gio::Ref<GDBusConnection>::retain(connection)) {}

void UnityLauncherEntry::setLabel(std::optional<std::string> label) {
    if (label == label_ || !connection_)
        return;
    const auto count = launcherCount(label);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    const bool sent = g_dbus_connection_emit_signal(
        connection_.get(), nullptr, objectPath, "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(sa{sv})", applicationUri, &properties), nullptr);
    // A label that did not reach the bus is not the one shown; the next
    // change tries again.
    if (sent)
        label_ = std::move(label);
}

}  // namespace tessary::platform
