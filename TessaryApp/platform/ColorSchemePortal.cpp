/*
 * Follows the desktop's colour scheme over D-Bus. The constructor subscribes to SettingChanged and
 * watches the portal's name. Each time the portal appears, its unique owner is recorded and an
 * asynchronous read starts. Read replies and matching signals both feed State::update, which
 * stores the scheme and calls the handler only on a change. Callbacks hold the State weakly, so
 * after the object is gone they find nothing and return.
 */
#include "platform/ColorSchemePortal.h"

#include <string>

#include "platform/GioHandles.h"

namespace tessary::platform {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";
// A portal that hangs must not leave the app waiting on it for long.
constexpr int callTimeoutMs = 5000;

}  // namespace

// Owned strongly only by the portal object; callbacks keep weak references and lock them just
// while they run.
struct ColorSchemePortal::State {
    gio::Ref<GDBusConnection> connection;
    gio::Ref<GCancellable> cancellable = gio::Ref<GCancellable>::adopt(g_cancellable_new());
    guint watch = 0;
    guint subscription = 0;
    // The unique name that owns the portal's well-known name now; a signal
    // from any other sender is not the portal's.
    std::string owner;
    ColorScheme scheme = ColorScheme::noPreference;
    ChangeHandler handler;

    // The handler runs only on a real change, so a first reply of 0 leaves noPreference in place
    // and calls nothing.
    void update(ColorScheme next) {
        if (next == scheme)
            return;
        scheme = next;
        if (handler)
            handler(scheme);
    }
};

namespace {

using Box = gio::WeakBox<ColorSchemePortal::State>;

void onRead(GObject* source, GAsyncResult* result, gpointer data);

// The heap pair carries a weak state reference and whether this attempt is ReadOne. onRead takes
// ownership of it and frees it on every outcome, cancellation included.
void read(const std::shared_ptr<ColorSchemePortal::State>& state, const char* method) {
    g_dbus_connection_call(state->connection.get(), portalName, portalPath, settingsInterface,
                           method, g_variant_new("(ss)", appearanceNamespace, colorSchemeKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs,
                           state->cancellable.get(), onRead,
                           new std::pair<std::weak_ptr<ColorSchemePortal::State>, bool>(
                               state, std::string_view(method) == "ReadOne"));
}

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::pair<std::weak_ptr<ColorSchemePortal::State>, bool>> context(
        static_cast<std::pair<std::weak_ptr<ColorSchemePortal::State>, bool>*>(data));
    GError* rawError = nullptr;
    auto reply = gio::Variant::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &rawError));
    gio::Error error(rawError);
    auto state = context->first.lock();
    if (!state)
        return;
    // A timeout, cancellation or other failure leaves the scheme as it was. The Read retry carries
    // false, so a failing Read is not retried again.
    if (!reply) {
        // Portals before version 2 have only Read, which wraps the value once
        // more; ask again that way.
        const bool triedReadOne = context->second;
        if (triedReadOne && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
            read(state, "Read");
        return;
    }
    state->update(colorSchemeFromSetting(reply.get()));
}

void onSettingChanged(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar*, GVariant* parameters, gpointer data) {
    // The subscription has no sender filter, so the recorded owner is the check. While the portal
    // is gone, owner is empty and every signal is dropped.
    auto state = Box::lock(data);
    if (!state || !sender || state->owner != sender)
        return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    const gchar* nameSpace = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The v value comes back as a new reference, adopted on the next line so every return below
    // releases it.
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
    gio::Variant owned = gio::Variant::adopt(value);
    if (std::string_view(nameSpace) != appearanceNamespace ||
        std::string_view(key) != colorSchemeKey)
        return;
    state->update(colorSchemeFromSetting(owned.get()));
}

void onPortalAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto state = Box::lock(data);
    if (!state)
        return;
    // The unique name differs each time the portal starts, so it is taken afresh and the setting
    // is read again, ReadOne first.
    state->owner = owner;
    read(state, "ReadOne");
}

void onPortalVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto state = Box::lock(data);
    if (!state)
        return;
    // The last known scheme is kept; only signal delivery stops until the portal appears again.
    state->owner.clear();
}

}  // namespace

ColorScheme colorSchemeFromSetting(GVariant* value) {
    if (!value)
        return ColorScheme::noPreference;
    // Unwrap the reply's one-member tuple and any variants around the number.
    gio::Variant current(value);
    // Example: an older Read reply of (v) holding a variant holding uint32 1 is unwrapped as
    // tuple, then variant, then variant, and gives preferDark.
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT) ||
           g_variant_is_of_type(current.get(), G_VARIANT_TYPE("(v)")))
        current = gio::Variant::adopt(g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)
                                          ? g_variant_get_variant(current.get())
                                          : g_variant_get_child_value(current.get(), 0));
    if (!g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32))
        return ColorScheme::noPreference;
    switch (g_variant_get_uint32(current.get())) {
        case 1:
            return ColorScheme::preferDark;
        case 2:
            return ColorScheme::preferLight;
        default:
            return ColorScheme::noPreference;
    }
}

ColorSchemePortal::ColorSchemePortal(GDBusConnection* connection)
    : state_(std::make_shared<State>()) {
    if (!connection)
        return;
    state_->connection = gio::Ref<GDBusConnection>::retain(connection);
    state_->subscription = g_dbus_connection_signal_subscribe(
        connection, nullptr, settingsInterface, "SettingChanged", portalPath, appearanceNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, Box::make(state_), Box::destroy);
    // AUTO_START lets the bus start the portal service if it is not running; its appearance then
    // triggers the first read.
    state_->watch = g_bus_watch_name_on_connection(
        connection, portalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START, onPortalAppeared,
        onPortalVanished, Box::make(state_), Box::destroy);
}

ColorSchemePortal::~ColorSchemePortal() {
    // Pending reads then finish with a cancellation error; their callbacks still free their
    // context and return, finding no state.
    g_cancellable_cancel(state_->cancellable.get());
    if (state_->watch)
        g_bus_unwatch_name(state_->watch);
    if (state_->subscription)
        g_dbus_connection_signal_unsubscribe(state_->connection.get(), state_->subscription);
}

ColorScheme ColorSchemePortal::current() const {
    return state_->scheme;
}

void ColorSchemePortal::setChangeHandler(ChangeHandler handler) {
    state_->handler = std::move(handler);
}

}  // namespace tessary::platform
