/*
 * Stands in for a notification server on a private bus. The constructor registers an object
 * described by the introspection XML, then owns the well-known name and spins the main loop until
 * it is acquired. Each incoming call reaches onMethod, which records Notify calls in received_,
 * counts capability questions and answers the rest. Signal helpers broadcast from the server's own
 * connection and flush it, and the destructor releases the name and unregisters the object.
 */
#include "FakeNotificationServer.h"

#include "PrivateBus.h"

namespace tessary::testing {

namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";

// GDBus dispatches only the methods declared here to onMethod; signals are emitted without being
// declared.
constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

void FakeNotificationServer::onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* server = static_cast<FakeNotificationServer*>(data);
    const std::string name(method);
    // Answers with the capability list given to the constructor, and counts each question so tests
    // can check how often clients ask.
    if (name == "GetCapabilities") {
        ++server->capabilityQuestions_;
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& capability : server->capabilities_)
            g_variant_builder_add(&list, "s", capability.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else if (name == "Notify") {
        ReceivedNotification received;
        const gchar *appName, *icon, *summary, *body;
        GVariantIter* actions = nullptr;
        GVariantIter* hints = nullptr;
        // The &s strings point into `parameters`, so they are copied into std::string before the
        // call returns; the as and a{sv} arguments come back as iterators that must be freed
        // below.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &appName, &received.replacesId, &icon,
                      &summary, &body, &actions, &hints, &received.expireTimeout);
        received.appName = appName;
        received.appIcon = icon;
        received.summary = summary;
        received.body = body;
        const gchar* action = nullptr;
        while (g_variant_iter_loop(actions, "&s", &action))
            received.actions.emplace_back(action);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // Only string-valued hints are kept; hints of any other type are dropped.
        while (g_variant_iter_loop(hints, "{&sv}", &key, &value))
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                received.stringHints[key] = g_variant_get_string(value, nullptr);
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        // A non-zero replacesId is answered unchanged; otherwise the counter is pre-incremented,
        // so fresh ids run 41, 42, … and are never 0.
        received.id = received.replacesId != 0 ? received.replacesId : ++server->nextId_;
        server->received_.push_back(received);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", received.id));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "fake", "tessary tests", "1", "1.2"));
    } else {
        // CloseNotification, and any other name, gets an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

FakeNotificationServer::FakeNotificationServer(platform::gio::Ref<GDBusConnection> connection,
                                               std::vector<std::string> capabilities)
    : connection_(std::move(connection)), capabilities_(std::move(capabilities)) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable{onMethod, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_.get(), path, node->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    ownership_ = g_bus_own_name_on_connection(
        connection_.get(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<FakeNotificationServer*>(data)->owned_ = true;
        },
        nullptr, this, nullptr);
    // Blocks until the name is owned, so clients connected after construction reach this server.
    spinUntil([this] { return owned_; });
}

FakeNotificationServer::~FakeNotificationServer() {
    // Releases the name first, then stops answering on the object path.
    g_bus_unown_name(ownership_);
    g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void FakeNotificationServer::emit(const char* member, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, path, interface, member, parameters,
                                  nullptr);
    // Flushing writes the signal to the bus before returning, so a test can start spinning for its
    // effect right away.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

void FakeNotificationServer::emitActionInvoked(std::uint32_t id, const std::string& action) {
    emit("ActionInvoked", g_variant_new("(us)", id, action.c_str()));
}

void FakeNotificationServer::emitActivationToken(std::uint32_t id, const std::string& token) {
    emit("ActivationToken", g_variant_new("(us)", id, token.c_str()));
}

void FakeNotificationServer::emitClosed(std::uint32_t id) {
    emit("NotificationClosed", g_variant_new("(uu)", id, 2u));
}

// Sent from whichever connection is given, so its sender need not own the notification name.
void emitForeignActionInvoked(GDBusConnection* connection, std::uint32_t id,
                              const std::string& action) {
    g_dbus_connection_emit_signal(connection, nullptr, path, interface, "ActionInvoked",
                                  g_variant_new("(us)", id, action.c_str()), nullptr);
    // Whatever another connection sends next is delivered after it.
    roundTrip(connection);
}

}  // namespace tessary::testing
