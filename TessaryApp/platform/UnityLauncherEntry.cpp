#include "platform/UnityLauncherEntry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessary::platform {

namespace {

constexpr const char* introspection = R"xml(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query">
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <signal name="Update">
      <arg name="app_uri" type="s"/>
      <arg name="properties" type="a{sv}"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* entryInterfaceInfo() {
    // Parsed once for the process and kept: GDBus holds on to it for every
    // registration.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return g_dbus_node_info_lookup_interface(node, UnityLauncherEntry::interfaceName);
}

// The count and whether to show it, as the signal and Query carry them.
GVariant* properties(std::size_t count) {
    const auto sent = static_cast<std::int64_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::int64_t>::max()));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(sent));
    g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    return g_variant_builder_end(&builder);
}

}  // namespace

struct UnityLauncherEntry::State {
    using Weak = gio::WeakBox<State>;

    gio::Ref<GDBusConnection> connection;
    // The count the docks were last told.
    std::size_t count = 0;
    guint registration = 0;
    guint watch = 0;

    // Whether the signal reached the bus.
    bool emit(std::size_t shown) const {
        return g_dbus_connection_emit_signal(
            connection.get(), nullptr, objectPath, interfaceName, "Update",
            g_variant_new("(s@a{sv})", applicationUri, properties(shown)), nullptr);
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer data) {
        const auto state = Weak::lock(data);
        if (!state || g_strcmp0(method, "Query") != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
            return;
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@a{sv})", properties(state->count)));
    }

    // A dock took the name: it knows nothing of the count yet.
    static void dockAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        if (const auto state = Weak::lock(data))
            state->emit(state->count);
    }
};

UnityLauncherEntry::UnityLauncherEntry(GDBusConnection* connection)
    : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.connection = gio::Ref<GDBusConnection>::retain(connection);
    if (!state.connection)
        return;
    static const GDBusInterfaceVTable vtable{State::methodCall, nullptr, nullptr, {}};
    // Without the object the entry still sends its signals; only a dock's
    // question goes unanswered.
    state.registration =
        g_dbus_connection_register_object(connection, objectPath, entryInterfaceInfo(), &vtable,
                                          State::Weak::make(state_), State::Weak::destroy, nullptr);
    state.watch = g_bus_watch_name_on_connection(
        connection, dockName, G_BUS_NAME_WATCHER_FLAGS_NONE, State::dockAppeared, nullptr,
        State::Weak::make(state_), State::Weak::destroy);
}

UnityLauncherEntry::~UnityLauncherEntry() {
    State& state = *state_;
    if (state.watch)
        g_bus_unwatch_name(state.watch);
    if (state.registration)
        g_dbus_connection_unregister_object(state.connection.get(), state.registration);
}

std::size_t UnityLauncherEntry::count() const {
    return state_->count;
}

void UnityLauncherEntry::setCount(std::size_t count) {
    State& state = *state_;
    if (count == state.count || !state.connection)
        return;
    // A count that did not reach the bus is not the one shown; the next
    // change tries again.
    if (state.emit(count))
        state.count = count;
}

}  // namespace tessary::platform
