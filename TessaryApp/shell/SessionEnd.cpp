/*
 * Merges three kinds of ending into one `ended` callback: the session manager client built
 * alongside, logind's PrepareForShutdown on the system bus, and SIGTERM, SIGINT and SIGHUP through
 * GLib's Unix signal sources. State holds the callback and everything the destructor undoes.
 * Asynchronous D-Bus callbacks reach it through weak boxes, so a reply that comes after the watch
 * is gone finds nothing.
 */
#include "shell/SessionEnd.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <array>
#include <csignal>
#include <vector>

#include "platform/GioHandles.h"

namespace tessary::shell {

struct SessionEndWatch::State {
    std::function<void()> ended;
    platform::gio::Ref<GCancellable> cancellable =
        platform::gio::Ref<GCancellable>::adopt(g_cancellable_new());
    platform::gio::Ref<GDBusConnection> systemBus;
    guint subscription = 0;
    std::vector<guint> signalSources;
};

namespace {

using WeakState = platform::gio::WeakBox<SessionEndWatch::State>;

void prepareForShutdown(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    // The signal comes once with true before the shutdown and again with
    // false if it was called off.
    gboolean starting = FALSE;
    // A payload of any other type leaves `starting` false, so the signal is ignored.
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        g_variant_get(parameters, "(b)", &starting);
    if (!starting)
        return;
    if (const auto state = WeakState::lock(data))
        state->ended();
}

void systemBusReady(GObject*, GAsyncResult* result, gpointer data) {
    // Without a system bus (a container, a test) only the signals remain.
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    // The box is taken whether or not a bus came back, so this one-shot callback uses it up on
    // every path.
    const auto state = WeakState::take(data);
    if (!bus)
        return;
    // The watch is already gone, so nobody adopts the bus and it is released here.
    if (!state) {
        g_object_unref(bus);
        return;
    }
    state->systemBus = platform::gio::Ref<GDBusConnection>::adopt(bus);
    // The subscription gets its own weak box, which WeakState::destroy frees when the subscription
    // ends.
    state->subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, prepareForShutdown,
        WeakState::make(state), WeakState::destroy);
}

gboolean stopSignal(gpointer data) {
    static_cast<SessionEndWatch::State*>(data)->ended();
    // The source stays installed, so a repeated signal runs `ended` again, which the header
    // allows.
    return G_SOURCE_CONTINUE;
}

}  // namespace

SessionEndWatch::SessionEndWatch(GDBusConnection* sessionBus,
                                 SessionManagerClient::Identity identity,
                                 std::function<void()> ended)
    : state_(std::make_shared<State>()), sessionManager_(sessionBus, std::move(identity), ended) {
    state_->ended = std::move(ended);
    g_bus_get(G_BUS_TYPE_SYSTEM, state_->cancellable.get(), systemBusReady,
              WeakState::make(state_));
    // The sources are removed before the state goes, so they hold it by
    // address.
    for (const int number : std::array{SIGTERM, SIGINT, SIGHUP})
        state_->signalSources.push_back(g_unix_signal_add(number, stopSignal, state_.get()));
}

SessionEndWatch::~SessionEndWatch() {
    // After cancelling, a pending system-bus lookup finishes without a bus and subscribes nothing.
    g_cancellable_cancel(state_->cancellable.get());
    for (const guint source : state_->signalSources)
        g_source_remove(source);
    // A subscription exists only if the bus arrived while the watch was alive.
    if (state_->systemBus && state_->subscription != 0)
        g_dbus_connection_signal_unsubscribe(state_->systemBus.get(), state_->subscription);
}

}  // namespace tessary::shell
