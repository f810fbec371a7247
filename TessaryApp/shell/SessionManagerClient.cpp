#include "shell/SessionManagerClient.h"

#include <array>
#include <string_view>

#include "platform/GioHandles.h"

namespace tessary::shell {

namespace {

// The session managers an application registers with, in the order GTK
// tries them; both speak the same client protocol under their own names.
struct ManagerNames {
    const char* busName;
    const char* path;
    const char* interface;
    const char* clientInterface;
};

constexpr std::array managers{
    ManagerNames{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                 "org.gnome.SessionManager", "org.gnome.SessionManager.ClientPrivate"},
    ManagerNames{"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager",
                 "org.xfce.Session.Client"},
};

}  // namespace

struct SessionManagerClient::State {
    platform::gio::Ref<GDBusConnection> bus;
    Identity identity;
    std::function<void()> ended;
    platform::gio::Ref<GCancellable> cancellable =
        platform::gio::Ref<GCancellable>::adopt(g_cancellable_new());
    // The manager asked (or registered with), as an index into `managers`.
    std::size_t manager = 0;
    // Its unique name: signals are taken from that sender only.
    std::string owner;
    // Empty until registered, and again once the app has left.
    std::string clientPath;
    guint subscription = 0;
    // An answer or a farewell was sent, which must leave before the app ends.
    bool spoke = false;
};

namespace {

using State = SessionManagerClient::State;
using WeakState = platform::gio::WeakBox<State>;

void askForManager(const std::shared_ptr<State>& state);

void answer(State& state, bool mayEnd) {
    const auto& names = managers[state.manager];
    g_dbus_connection_call(state.bus.get(), state.owner.c_str(), state.clientPath.c_str(),
                           names.clientInterface, "EndSessionResponse",
                           g_variant_new("(bs)", mayEnd, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    state.spoke = true;
}

// Tells the manager the app is going, as GTK does before it quits.
void leave(State& state) {
    if (state.clientPath.empty())
        return;
    const auto& names = managers[state.manager];
    g_dbus_connection_call(state.bus.get(), state.owner.c_str(), names.path, names.interface,
                           "UnregisterClient", g_variant_new("(o)", state.clientPath.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    state.spoke = true;
    g_dbus_connection_signal_unsubscribe(state.bus.get(), state.subscription);
    state.subscription = 0;
    state.clientPath.clear();
}

void managerSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                   const gchar* signal, GVariant*, gpointer data) {
    // Held for the whole call: ending the app may let go of the client.
    const auto state = WeakState::lock(data);
    // The manager tells every client the same things, each on its own path.
    if (!state || state->clientPath.empty() || state->clientPath != path)
        return;
    const std::string_view name = signal;
    if (name == "QueryEndSession") {
        // Nothing here keeps the session from ending; the app runs on until
        // the end really comes.
        answer(*state, true);
    } else if (name == "EndSession") {
        answer(*state, true);
        leave(*state);
        state->ended();
    } else if (name == "Stop") {
        leave(*state);
        state->ended();
    }
    // CancelEndSession needs nothing: the question changed nothing.
}

void registered(GObject* source, GAsyncResult* result, gpointer data) {
    auto reply = platform::gio::Variant::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    const auto state = WeakState::take(data);
    if (!state)
        return;
    if (!reply) {
        // A manager that refuses the app leaves it without one, as with none.
        g_dbus_connection_signal_unsubscribe(state->bus.get(), state->subscription);
        state->subscription = 0;
        return;
    }
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    state->clientPath = path;
}

void ownerFound(GObject* source, GAsyncResult* result, gpointer data) {
    auto reply = platform::gio::Variant::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    const auto state = WeakState::take(data);
    if (!state)
        return;
    if (!reply) {
        // Not this desktop's manager; try the next.
        ++state->manager;
        askForManager(state);
        return;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    state->owner = owner;
    const auto& names = managers[state->manager];
    // Listening starts before the app registers: the bus takes the two in
    // order, so nothing the manager says to the app once it knows it is
    // missed. Its answer reaches the app before anything it says later.
    state->subscription = g_dbus_connection_signal_subscribe(
        state->bus.get(), owner, names.clientInterface, nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, managerSignal, WeakState::make(state), WeakState::destroy);
    g_dbus_connection_call(
        state->bus.get(), owner, names.path, names.interface, "RegisterClient",
        g_variant_new("(ss)", state->identity.appID.c_str(), state->identity.startupID.c_str()),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, state->cancellable.get(), registered,
        WeakState::make(state));
}

void askForManager(const std::shared_ptr<State>& state) {
    if (state->manager >= managers.size())
        return;
    g_dbus_connection_call(state->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetNameOwner",
                           g_variant_new("(s)", managers[state->manager].busName),
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           state->cancellable.get(), ownerFound, WeakState::make(state));
}

}  // namespace

SessionManagerClient::SessionManagerClient(GDBusConnection* bus, Identity identity,
                                           std::function<void()> ended)
    : state_(std::make_shared<State>()) {
    if (!bus)
        return;
    state_->bus = platform::gio::Ref<GDBusConnection>::retain(bus);
    state_->identity = std::move(identity);
    state_->ended = std::move(ended);
    askForManager(state_);
}

SessionManagerClient::~SessionManagerClient() {
    g_cancellable_cancel(state_->cancellable.get());
    if (!state_->bus)
        return;
    if (state_->subscription != 0)
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
    // The process ends soon after; what was said to the manager goes first.
    if (state_->spoke)
        g_dbus_connection_flush_sync(state_->bus.get(), nullptr, nullptr);
}

}  // namespace tessary::shell
