#include "platform/StatusNotifierItem.h"

#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/DbusMenuServer.h"
#include "platform/GioHandles.h"

namespace tessary::platform {

namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* watcherPath = "/StatusNotifierWatcher";

constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* itemInterfaceInfo() {
    // Parsed once for the process and kept: GDBus holds on to it for every
    // registration.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return g_dbus_node_info_lookup_interface(node, itemInterface);
}

// A per-process serial, so an item made after another one was dropped gets
// a name of its own and hosts never mistake it for the old one.
unsigned nextSerial() {
    static unsigned serial = 0;
    return ++serial;
}

GVariant* pixmapArray(const TrayIcon* icon) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (icon) {
        for (const auto& pixmap : icon->pixmaps) {
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                        pixmap.argb.size(), 1);
            g_variant_builder_add(&pixmaps, "(ii@ay)", pixmap.width, pixmap.height, bytes);
        }
    }
    return g_variant_builder_end(&pixmaps);
}

}  // namespace

struct StatusNotifierItem::State {
    TrayItemSetup setup;
    gio::Ref<GDBusConnection> connection;
    GCancellable* cancellable = g_cancellable_new();
    std::string busName;
    std::unique_ptr<DbusMenuServer> menu;
    std::shared_ptr<const TrayIcon> icon;
    std::string label;

    guint registration = 0;
    guint owner = 0;
    guint watch = 0;
    guint hostSignals = 0;
    guint menuRetry = 0;
    int menuChecks = 0;
    guint registerRetry = 0;
    int registerRetries = 0;

    bool nameOwned = false;
    bool menuReady = false;
    bool watcherPresent = false;
    bool registered = false;
    bool hostPresent = false;
    bool shown = false;
    // Renewed each time the watcher appears or vanishes, so an answer from a
    // watcher that is gone changes nothing.
    std::uint64_t watcherGeneration = 0;

    ~State() {
        if (menuRetry)
            g_source_remove(menuRetry);
        if (registerRetry)
            g_source_remove(registerRetry);
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
    }

    void emit(const char* signal) const {
        if (registration)
            g_dbus_connection_emit_signal(connection.get(), nullptr, objectPath, itemInterface,
                                          signal, nullptr, nullptr);
    }

    void updateShown() {
        const bool now = registered && hostPresent;
        if (now == shown)
            return;
        shown = now;
        if (setup.shownChanged)
            setup.shownChanged(shown);
    }

    GVariant* property(const std::string& name) const {
        if (name == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (name == "Id")
            return g_variant_new_string(setup.id.c_str());
        if (name == "Title")
            return g_variant_new_string(label.c_str());
        if (name == "Status")
            return g_variant_new_string("Active");
        if (name == "WindowId")
            return g_variant_new_int32(0);
        if (name == "IconPixmap")
            return pixmapArray(icon.get());
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
            return pixmapArray(nullptr);
        if (name == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", pixmapArray(nullptr), label.c_str(), "");
        if (name == "ItemIsMenu")
            return g_variant_new_boolean(TRUE);
        if (name == "Menu")
            return g_variant_new_object_path(menu->objectPath().c_str());
        // The names of icons from a theme: this item draws its own.
        return g_variant_new_string("");
    }

    // A call whose answer belongs to the watcher seen now.
    struct Call {
        std::weak_ptr<State> state;
        std::uint64_t generation;
    };

    void registerWithWatcher(const std::shared_ptr<State>& self) {
        if (!nameOwned || !watcherPresent || !menuReady)
            return;
        g_dbus_connection_call(connection.get(), watcherName, watcherPath, watcherName,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", busName.c_str()),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable, registeredReply,
                               new Call{self, watcherGeneration});
    }

    void askForHost(const std::shared_ptr<State>& self) {
        g_dbus_connection_call(connection.get(), watcherName, watcherPath,
                               "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", watcherName, "IsStatusNotifierHostRegistered"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                               hostReply, new Call{self, watcherGeneration});
    }

    static std::shared_ptr<State> answered(GObject* source, GAsyncResult* result, gpointer data,
                                           gio::Variant& reply, bool* watcherNotReady = nullptr) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* raw = nullptr;
        reply = gio::Variant::adopt(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        gio::Error error(raw);
        // Some watchers take their name before they export the object that
        // answers on it; a call in between finds no such object.
        if (watcherNotReady)
            *watcherNotReady =
                error &&
                (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                 g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                 g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE));
        auto self = call->state.lock();
        if (!self || call->generation != self->watcherGeneration)
            return nullptr;
        return self;
    }

    static void registeredReply(GObject* source, GAsyncResult* result, gpointer data) {
        gio::Variant reply;
        bool watcherNotReady = false;
        auto self = answered(source, result, data, reply, &watcherNotReady);
        if (!self)
            return;
        // A watcher that refuses the item leaves it unshown.
        self->registered = static_cast<bool>(reply);
        self->updateShown();
        if (self->registered)
            self->askForHost(self);
        else if (watcherNotReady)
            self->registerAgainSoon(self);
    }

    // A watcher that was not ready yet is asked again a little later, a
    // bounded number of times; its host announcing itself also brings the
    // item back (see watcherSignal).
    static constexpr int registerRetryLimit = 20;
    static constexpr guint registerRetryInterval = 250;

    void registerAgainSoon(const std::shared_ptr<State>& self) {
        if (registerRetry || ++registerRetries > registerRetryLimit)
            return;
        registerRetry = g_timeout_add_full(
            G_PRIORITY_DEFAULT, registerRetryInterval,
            [](gpointer box) -> gboolean {
                if (auto owner = gio::WeakBox<State>::lock(box)) {
                    owner->registerRetry = 0;
                    owner->registerWithWatcher(owner);
                }
                return G_SOURCE_REMOVE;
            },
            gio::WeakBox<State>::make(self), gio::WeakBox<State>::destroy);
    }

    static void hostReply(GObject* source, GAsyncResult* result, gpointer data) {
        gio::Variant reply;
        auto self = answered(source, result, data, reply);
        if (!self)
            return;
        bool present = false;
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply.get(), "(v)", &value);
            present =
                g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
        }
        self->hostPresent = present;
        self->updateShown();
    }

    // The menu library exports the menu once its own request for the bus
    // completes, on a worker thread, so that may come after the name. A
    // host that is told of the item asks for the menu at once; the item is
    // therefore registered only once the menu answers on the bus (or, should
    // it never, after five seconds, so the icon still shows).
    static constexpr int menuCheckLimit = 200;
    static constexpr guint menuCheckInterval = 25;

    void checkMenu(const std::shared_ptr<State>& self) {
        g_dbus_connection_call(
            connection.get(), g_dbus_connection_get_unique_name(connection.get()),
            menu->objectPath().c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable, menuAnswered, gio::WeakBox<State>::make(self));
    }

    static void menuAnswered(GObject* source, GAsyncResult* result, gpointer data) {
        GError* raw = nullptr;
        auto reply = gio::Variant::adopt(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        gio::Error error(raw);
        auto self = gio::WeakBox<State>::take(data);
        if (!self)
            return;
        if (reply || ++self->menuChecks >= menuCheckLimit) {
            self->menuReady = true;
            self->registerWithWatcher(self);
            return;
        }
        self->menuRetry = g_timeout_add_full(
            G_PRIORITY_DEFAULT, menuCheckInterval,
            [](gpointer box) -> gboolean {
                if (auto owner = gio::WeakBox<State>::lock(box)) {
                    owner->menuRetry = 0;
                    owner->checkMenu(owner);
                }
                return G_SOURCE_REMOVE;
            },
            gio::WeakBox<State>::make(self), gio::WeakBox<State>::destroy);
    }

    static void nameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        auto self = gio::WeakBox<State>::lock(data);
        if (!self)
            return;
        self->nameOwned = true;
        if (self->menuReady)
            self->registerWithWatcher(self);
        else
            self->checkMenu(self);
    }

    static void nameLost(GDBusConnection*, const gchar*, gpointer data) {
        auto self = gio::WeakBox<State>::lock(data);
        if (!self)
            return;
        self->nameOwned = false;
        self->registered = false;
        self->updateShown();
    }

    static void watcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto self = gio::WeakBox<State>::lock(data);
        if (!self)
            return;
        self->watcherPresent = true;
        self->registerRetries = 0;
        ++self->watcherGeneration;
        self->registerWithWatcher(self);
    }

    static void watcherVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto self = gio::WeakBox<State>::lock(data);
        if (!self)
            return;
        self->watcherPresent = false;
        self->registered = false;
        self->hostPresent = false;
        ++self->watcherGeneration;
        self->updateShown();
    }

    static void watcherSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* signal, GVariant*, gpointer data) {
        auto self = gio::WeakBox<State>::lock(data);
        if (!self)
            return;
        const std::string name(signal);
        if (name != "StatusNotifierHostRegistered" && name != "StatusNotifierHostUnregistered")
            return;
        // A host arriving at a watcher that did not take the item (it was
        // not ready, or had no host to show it) is the moment to offer it
        // again; once taken, whether any host is left is the watcher's to say.
        if (!self->registered)
            self->registerWithWatcher(self);
        else
            self->askForHost(self);
    }

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer data) {
        auto self = gio::WeakBox<State>::lock(data);
        return self ? self->property(name) : nullptr;
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer) {
        // ContextMenu and Scroll: the host shows the menu itself from the
        // Menu property, and scrolling means nothing here.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
};

StatusNotifierItem::StatusNotifierItem(TrayItemSetup setup) : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.setup = std::move(setup);
    // The menu library serves on the shared session connection; the item goes
    // on the same one so hosts find both under one name.
    state.connection =
        gio::Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!state.connection)
        return;
    const unsigned serial = nextSerial();
    state.busName =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(serial);
    state.menu = std::make_unique<DbusMenuServer>(
        "/StatusNotifierItem/Menu" + std::to_string(serial), state.setup.menu);

    static const GDBusInterfaceVTable vtable{State::methodCall, State::getProperty, nullptr, {}};
    state.registration = g_dbus_connection_register_object(
        state.connection.get(), objectPath, itemInterfaceInfo(), &vtable,
        gio::WeakBox<State>::make(state_), gio::WeakBox<State>::destroy, nullptr);
    if (!state.registration)
        return;
    // From any sender: some watchers announce hosts from a connection other
    // than the one that owns the watcher's name, and the signal only makes
    // the item ask the watcher itself again.
    state.hostSignals = g_dbus_connection_signal_subscribe(
        state.connection.get(), nullptr, watcherName, nullptr, watcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, State::watcherSignal, gio::WeakBox<State>::make(state_),
        gio::WeakBox<State>::destroy);
    state.owner = g_bus_own_name_on_connection(
        state.connection.get(), state.busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        State::nameAcquired, State::nameLost, gio::WeakBox<State>::make(state_),
        gio::WeakBox<State>::destroy);
    state.watch = g_bus_watch_name_on_connection(
        state.connection.get(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, State::watcherAppeared,
        State::watcherVanished, gio::WeakBox<State>::make(state_), gio::WeakBox<State>::destroy);
}

StatusNotifierItem::~StatusNotifierItem() {
    State& state = *state_;
    if (state.watch)
        g_bus_unwatch_name(state.watch);
    if (state.owner)
        g_bus_unown_name(state.owner);
    if (state.hostSignals)
        g_dbus_connection_signal_unsubscribe(state.connection.get(), state.hostSignals);
    if (state.registration)
        g_dbus_connection_unregister_object(state.connection.get(), state.registration);
    g_cancellable_cancel(state.cancellable);
    // The menu asks the app for its entries; it goes with the item.
    state.menu.reset();
}

void StatusNotifierItem::setIcon(std::shared_ptr<const TrayIcon> icon) {
    if (icon == state_->icon)
        return;
    state_->icon = std::move(icon);
    state_->emit("NewIcon");
}

void StatusNotifierItem::setLabel(const std::string& label) {
    if (label == state_->label)
        return;
    state_->label = label;
    state_->emit("NewTitle");
    state_->emit("NewToolTip");
}

bool StatusNotifierItem::shown() const {
    return state_->shown;
}

std::string StatusNotifierItem::busName() const {
    return state_->busName;
}

TrayItemFactory StatusNotifierItem::factory() {
    return [](TrayItemSetup setup) -> std::unique_ptr<TrayItem> {
        return std::make_unique<StatusNotifierItem>(std::move(setup));
    };
}

}  // namespace tessary::platform
