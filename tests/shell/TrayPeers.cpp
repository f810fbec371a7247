/*
 * Implements the two D-Bus peers of a tray item for the tests: a StatusNotifierWatcher and a host.
 * The watcher owns its name as soon as it is constructed and exports its object either then or
 * later through exportObject(). Its method and property callbacks share one heap State with the
 * name-watch callbacks. That State records registrations, tracks which items are still live and
 * sends the watcher's signals. Every call the host makes goes through call(), which waits for the
 * asynchronous reply, so the property, name, menu and click helpers all block and all fill
 * lastError the same way.
 */
#include "TrayPeers.h"

#include <set>

#include "PrivateBus.h"

namespace tessary::testing {

namespace {

// Both the exported object and every emitted signal use this name and path, so hosts find the
// methods and the signals in one place.
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";

constexpr const char* watcherXML = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

// The XML is parsed once on the first call, and the node is kept for the life of the process; the
// parse error is dropped, so the XML above has to stay valid.
GDBusInterfaceInfo* watcherInterface() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcherXML, nullptr);
    return node->interfaces[0];
}

}  // namespace

// owner and registration are GLib ids, where 0 means none. registrations keeps every accepted call
// in order, repeats included, while live holds the distinct items still on the bus. watches holds
// the name watch made when an item entered live.
struct TestWatcher::State {
    platform::gio::Ref<GDBusConnection> connection;
    Options options;
    guint owner = 0;
    guint registration = 0;
    bool owned = false;
    int attempts = 0;
    std::vector<std::string> registrations;
    std::set<std::string> live;
    std::map<std::string, guint> watches;

    // A null destination broadcasts to every listener; parameters is a floating tuple, or null for
    // the host signals that carry no arguments.
    void emit(const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(connection.get(), nullptr, watcherPath, watcherName, signal,
                                      parameters, nullptr);
    }

    // Runs when a watched item's owner leaves the bus; only names still in live produce an
    // Unregistered signal.
    static void vanished(GDBusConnection*, const gchar* name, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (self->live.erase(name))
            self->emit("StatusNotifierItemUnregistered", g_variant_new("(s)", name));
    }

    // Handles every method on the watcher object; RegisterStatusNotifierHost and any other method
    // get an empty reply and change nothing.
    static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<State*>(data);
        if (std::string(name) != "RegisterStatusNotifierItem") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        // The count goes up before the refusal check, so refused registrations are counted too.
        ++self->attempts;
        if (self->options.refuseItems) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.AccessDenied", "No items here.");
            return;
        }
        const gchar* service = nullptr;
        // "&s" borrows the string from parameters, which stays alive for the whole callback.
        g_variant_get(parameters, "(&s)", &service);
        // An object path means the sender's own connection, as KDE's watcher
        // reads it.
        const std::string item = service[0] == '/' ? std::string(sender) : std::string(service);
        // For example, an item with unique name ":1.42" that registers "/StatusNotifierItem" is
        // recorded as ":1.42"; a registration of a well-known name is recorded as that name.
        self->registrations.push_back(item);
        // Only an item that is not already live gets a name watch; registering again while live
        // adds another entry and another Registered signal, but no second watch.
        if (self->live.insert(item).second) {
            self->watches[item] = g_bus_watch_name_on_connection(
                self->connection.get(), item.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                vanished, self, nullptr);
        }
        // The caller's reply goes out on the connection before the Registered signal.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        self->emit("StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()));
    }

    // Answers the first two property names directly; any other name is answered with the live
    // items, in the set's sorted order.
    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* name, GError**, gpointer data) {
        auto* self = static_cast<State*>(data);
        const std::string which(name);
        if (which == "IsStatusNotifierHostRegistered")
            return g_variant_new_boolean(self->options.hostRegistered);
        if (which == "ProtocolVersion")
            return g_variant_new_int32(0);
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        for (const auto& item : self->live)
            g_variant_builder_add(&items, "s", item.c_str());
        return g_variant_builder_end(&items);
    }
};

// The State initializer lists its fields in declaration order. DO_NOT_QUEUE means that if another
// connection already holds the name, this watcher is not queued for it and owned stays false.
TestWatcher::TestWatcher(platform::gio::Ref<GDBusConnection> connection, Options options)
    : state_(new State{std::move(connection), options, 0, 0, false, 0, {}, {}, {}}) {
    if (!options.answerLater)
        exportObject();
    state_->owner = g_bus_own_name_on_connection(
        state_->connection.get(), watcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<State*>(data)->owned = true;
        },
        nullptr, state_, nullptr);
}

// The name watches, the owned name and the object were all given state_ as user data, so each is
// released before the state is deleted.
TestWatcher::~TestWatcher() {
    for (const auto& [item, watch] : state_->watches)
        g_bus_unwatch_name(watch);
    g_bus_unown_name(state_->owner);
    if (state_->registration)
        g_dbus_connection_unregister_object(state_->connection.get(), state_->registration);
    // Everything above has let go of the state by now; the connection goes
    // with it.
    roundTrip(state_->connection.get());
    // Flushes the release messages onto the wire while the connection is still held by the state.
    g_dbus_connection_flush_sync(state_->connection.get(), nullptr, nullptr);
    delete state_;
}

void TestWatcher::exportObject() {
    // set_property is null, which matches the read-only properties declared in the XML.
    static const GDBusInterfaceVTable vtable{State::method, State::property, nullptr, {}};
    state_->registration =
        g_dbus_connection_register_object(state_->connection.get(), watcherPath, watcherInterface(),
                                          &vtable, state_, nullptr, nullptr);
}

// Returns false when the name-acquired callback never runs within spinUntil's default wait, for
// example when another connection owns the name.
bool TestWatcher::waitUntilOwned() {
    return spinUntil([this] { return state_->owned; });
}

// Updates the value that IsStatusNotifierHostRegistered reports, then emits the matching
// argument-free signal.
void TestWatcher::setHostRegistered(bool registered) {
    state_->options.hostRegistered = registered;
    state_->emit(registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered",
                 nullptr);
}

const std::vector<std::string>& TestWatcher::registrations() const {
    return state_->registrations;
}

// Copied from the set, so the names come out sorted, not in registration order.
std::vector<std::string> TestWatcher::liveItems() const {
    return {state_->live.begin(), state_->live.end()};
}

int TestWatcher::attempts() const {
    return state_->attempts;
}

// For example, a disabled "Quit" shows as "(Quit)", and a separator shows as "---" whatever its
// label says.
std::string MenuRow::shown() const {
    if (type == "separator")
        return "---";
    return enabled ? label : "(" + label + ")";
}

TestHost::TestHost(platform::gio::Ref<GDBusConnection> connection)
    : connection_(std::move(connection)) {}

// subscription_ is nonzero only after follow(); each follow() overwrites the id from the one
// before.
TestHost::~TestHost() {
    if (subscription_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
}

// Answer lives on this stack frame. The 20-second D-Bus timeout is shorter than the 30-second
// spin, so the callback runs, with a reply or a timeout error, before Answer goes out of scope. On
// failure the returned Variant is empty and lastError holds the message; on success lastError
// becomes empty.
platform::gio::Variant TestHost::call(const std::string& service, const std::string& path,
                                      const char* interface, const char* method,
                                      GVariant* parameters, const GVariantType* reply) {
    struct Answer {
        bool done = false;
        platform::gio::Variant value;
        std::string error;
    } answer;
    g_dbus_connection_call(
        connection_.get(), service.c_str(), path.c_str(), interface, method, parameters, reply,
        G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            GError* error = nullptr;
            answer->value = platform::gio::Variant::adopt(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            if (error) {
                answer->error = error->message;
                g_error_free(error);
            }
            answer->done = true;
        },
        &answer);
    spinUntil([&answer] { return answer.done; }, std::chrono::seconds(30));
    lastError = answer.error;
    return std::move(answer.value);
}

// Get replies "(v)"; the inner value is unwrapped so the caller sees the property itself.
std::optional<platform::gio::Variant> TestHost::property(const std::string& service,
                                                         const std::string& name) {
    auto reply = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()),
                      G_VARIANT_TYPE("(v)"));
    if (!reply)
        return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return platform::gio::Variant::adopt(value);
}

std::string TestHost::stringProperty(const std::string& service, const std::string& name) {
    const auto value = property(service, name);
    if (!value || !g_variant_is_of_type(value->get(), G_VARIANT_TYPE_STRING))
        return "<none>";
    return g_variant_get_string(value->get(), nullptr);
}

// Asks the bus daemon; a failed call also reads as false.
bool TestHost::hasOwner(const std::string& service) {
    auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", g_variant_new("(s)", service.c_str()), G_VARIANT_TYPE("(b)"));
    gboolean owned = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

// Keeps only names with the item prefix, so items known by a unique name such as ":1.42" are not
// listed.
std::vector<std::string> TestHost::itemNames() {
    auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "ListNames", nullptr, G_VARIANT_TYPE("(as)"));
    std::vector<std::string> names;
    if (!reply)
        return names;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name)) {
        if (g_str_has_prefix(name, "org.kde.StatusNotifierItem-"))
            names.emplace_back(name);
    }
    g_variant_iter_free(iter);
    return names;
}

// The match covers any member from service on the item interface at /StatusNotifierItem; two
// NewIcon signals, for example, leave signals["NewIcon"] at 2.
void TestHost::follow(const std::string& service) {
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), service.c_str(), "org.kde.StatusNotifierItem", nullptr,
        "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
           GVariant*,
           gpointer data) { ++(*static_cast<std::map<std::string, int>*>(data))[signal]; },
        &signals, nullptr);
    // The match rule reaches the bus before anything the test does next.
    roundTrip(connection_.get());
}

// The event targets the root (id 0); the result is true whenever a reply came back, whatever
// boolean the reply holds.
bool TestHost::aboutToShow(const std::string& service, const std::string& menuPath) {
    return static_cast<bool>(call(service, menuPath, "com.canonical.dbusmenu", "AboutToShow",
                                  g_variant_new("(i)", 0), G_VARIANT_TYPE("(b)")));
}

// Asks for the layout from root 0 at full depth (-1) with no property filter, but only the root's
// direct children become rows; nested submenus are not flattened.
std::vector<MenuRow> TestHost::layout(const std::string& service, const std::string& menuPath,
                                      unsigned* revision) {
    const char* none[] = {nullptr};
    auto reply = call(service, menuPath, "com.canonical.dbusmenu", "GetLayout",
                      g_variant_new("(ii^as)", 0, -1, none), G_VARIANT_TYPE("(u(ia{sv}av))"));
    std::vector<MenuRow> rows;
    if (!reply)
        return rows;
    guint32 layoutRevision = 0;
    GVariant* root = nullptr;
    g_variant_get(reply.get(), "(u@(ia{sv}av))", &layoutRevision, &root);
    if (revision)
        *revision = layoutRevision;
    // Child 2 of "(ia{sv}av)" is the children array; each element is a variant boxing another
    // "(ia{sv}av)".
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize index = 0; index < g_variant_n_children(children); ++index) {
        GVariant* boxed = g_variant_get_child_value(children, index);
        GVariant* child = g_variant_get_variant(boxed);
        MenuRow row;
        GVariant* properties = nullptr;
        // The nullptr skips the child's own children.
        g_variant_get(child, "(i@a{sv}av)", &row.id, &properties, nullptr);
        const gchar* text = nullptr;
        if (g_variant_lookup(properties, "type", "&s", &text))
            row.type = text;
        if (g_variant_lookup(properties, "label", "&s", &text))
            row.label = text;
        // Properties that are absent keep MenuRow's defaults: empty type and label, and enabled
        // true.
        gboolean enabled = TRUE;
        if (g_variant_lookup(properties, "enabled", "b", &enabled))
            row.enabled = enabled;
        // Each entry is one key combination made of key names; [["Control","q"]], for example,
        // gives one combination of two keys.
        if (GVariant* shortcut =
                g_variant_lookup_value(properties, "shortcut", G_VARIANT_TYPE("aas"))) {
            for (gsize combination = 0; combination < g_variant_n_children(shortcut);
                 ++combination) {
                GVariant* keys = g_variant_get_child_value(shortcut, combination);
                gsize length = 0;
                // The returned array is freed with g_free, but its strings belong to keys, so they
                // are copied into the row before keys is unreffed.
                const gchar** strings = g_variant_get_strv(keys, &length);
                row.shortcut.emplace_back(strings, strings + length);
                g_free(strings);
                g_variant_unref(keys);
            }
            g_variant_unref(shortcut);
        }
        rows.push_back(std::move(row));
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return rows;
}

// Sends "clicked" with an empty string as data and timestamp 0; the null reply type accepts any
// reply, and the result is true when one arrived.
bool TestHost::click(const std::string& service, const std::string& menuPath, int id) {
    return static_cast<bool>(
        call(service, menuPath, "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_string(""), 0u), nullptr));
}

}  // namespace tessary::testing
