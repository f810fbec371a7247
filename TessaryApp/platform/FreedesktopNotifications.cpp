/*
 * Posts notifications to the freedesktop notification server over D-Bus and routes clicks back to
 * the app. The first post or availability check asks the server for its capabilities; posts wait
 * in State until the answer, which decides markup escaping and the sound hint. Each Notify reply
 * records the server's id and unique name in the shown map, and the ActionInvoked, ActivationToken
 * and NotificationClosed subscriptions look entries up there. Every asynchronous callback reaches
 * State through a weak reference and stops once the object is gone.
 */
#include "platform/FreedesktopNotifications.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/Log.h"
#include "platform/GioHandles.h"

namespace tessary::platform {

namespace {

constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
constexpr const char* serverInterface = "org.freedesktop.Notifications";
constexpr const char* appName = "Tessary";
constexpr const char* applicationId = "app.tessary.Tessary";
constexpr const char* defaultAction = "default";
// The freedesktop sound theme's name for a new message, for servers that
// play sounds: the nearest thing to a default notification sound.
constexpr const char* soundName = "message-new-instant";
// A server that does not answer its capabilities within this time counts as
// absent; a notification server answers at once when it is there.
constexpr int capabilitiesTimeoutMs = 5000;

// GVariant strings must be UTF-8; text that is not is mended rather than
// dropped.
std::string validUtf8(const std::string& text) {
    // Valid text comes back unchanged; otherwise g_utf8_make_valid replaces each invalid sequence
    // with the replacement character.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    char* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(mended);
    g_free(mended);
    return result;
}

}  // namespace

// Only &, < and > are rewritten: "a<b & c" becomes "a&lt;b &amp; c"; quotes pass through
// unchanged.
std::string escapeBodyMarkup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

struct FreedesktopNotifications::State {
    struct Shown {
        std::string identifier;
        std::string projectRoot;
        std::optional<std::string> itemID;
        // The unique bus name of the server that showed it.
        std::string server;
        std::optional<std::string> activationToken;
    };

    gio::Ref<GDBusConnection> connection;
    gio::Ref<GCancellable> cancellable = gio::Ref<GCancellable>::adopt(g_cancellable_new());
    std::vector<guint> subscriptions;
    // Unset until a GetCapabilities reply arrives and reset when one fails; post sends at once
    // only while it is set.
    std::optional<std::set<std::string>> capabilities;
    // Keeps a second GetCapabilities from going out while one is pending; every waiter shares the
    // one answer.
    bool askingCapabilities = false;
    std::vector<NotificationRequest> waitingForCapabilities;
    std::vector<AvailabilityHandler> waitingForAvailability;
    // Server id to what that notification showed, filled from Notify replies and pruned on
    // replacement and on NotificationClosed.
    std::map<guint32, Shown> shown;
    ClickHandler clickHandler;
};

namespace {

using State = FreedesktopNotifications::State;
using Box = gio::WeakBox<State>;

GVariant* notifyParameters(const State& state, const NotificationRequest& request,
                           guint32 replaces) {
    // capabilities is set here, since send runs only after a reply filled it.
    const bool markup = state.capabilities->contains("body-markup");
    const std::string body = markup ? escapeBodyMarkup(request.body) : request.body;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The actions list alternates key and label; the default action gets an empty label.
    g_variant_builder_add(&actions, "s", defaultAction);
    g_variant_builder_add(&actions, "s", "");

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(applicationId));
    if (state.capabilities->contains("sound"))
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(soundName));

    // In order: app name, id to replace (0 for a new notification), icon, summary, body, actions,
    // hints, and an expiry of -1, which leaves the timeout to the server.
    return g_variant_new("(susssasa{sv}i)", appName, replaces, applicationId,
                         validUtf8(request.title).c_str(), validUtf8(body).c_str(), &actions,
                         &hints, -1);
}

// Carries what onNotified needs to record the notification; allocated per send and freed by that
// callback.
struct Posting {
    std::weak_ptr<State> state;
    std::string identifier;
    std::string projectRoot;
    std::optional<std::string> itemID;
    guint32 replaces = 0;
};

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
    // Owned at once, so the posting is freed on every return below, including a cancelled call.
    std::unique_ptr<Posting> posting(static_cast<Posting*>(data));
    auto reply = gio::Ref<GDBusMessage>::adopt(g_dbus_connection_send_message_with_reply_finish(
        G_DBUS_CONNECTION(source), result, nullptr));
    auto state = posting->state.lock();
    if (!state)
        return;
    if (!reply) {
        log::warning("a notification was not shown: the notification server did not answer");
        return;
    }
    if (g_dbus_message_get_message_type(reply.get()) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        // The error's name only: its text could quote what was posted.
        const char* name = g_dbus_message_get_error_name(reply.get());
        log::warning(std::string("a notification was not shown: ") + (name ? name : "an error"));
        return;
    }
    GVariant* body = g_dbus_message_get_body(reply.get());
    const char* sender = g_dbus_message_get_sender(reply.get());
    if (!body || !sender || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")))
        return;
    guint32 id = 0;
    g_variant_get(body, "(u)", &id);
    // When the server answered a replacement with a new id, the old entry goes, so the identifier
    // keeps a single entry.
    if (posting->replaces != 0 && posting->replaces != id)
        state->shown.erase(posting->replaces);
    // The sender is the server's unique name, which each later signal's sender must match; the
    // activation token is filled in by onActivationToken.
    state->shown[id] = {posting->identifier, posting->projectRoot, posting->itemID, sender,
                        std::nullopt};
}

void send(const std::shared_ptr<State>& state, const NotificationRequest& request) {
    guint32 replaces = 0;
    // A request whose identifier is already shown replaces that notification; with several matches
    // the highest id wins, since the map iterates in ascending order and the last match is kept.
    for (const auto& [id, shown] : state->shown)
        if (shown.identifier == request.identifier)
            replaces = id;

    auto message = gio::Ref<GDBusMessage>::adopt(
        g_dbus_message_new_method_call(serverName, serverPath, serverInterface, "Notify"));
    g_dbus_message_set_body(message.get(), notifyParameters(*state, request, replaces));
    auto* posting =
        new Posting{state, request.identifier, request.projectRoot, request.itemID, replaces};
    g_dbus_connection_send_message_with_reply(state->connection.get(), message.get(),
                                              G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                              state->cancellable.get(), onNotified, posting);
}

void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
    auto reply = gio::Variant::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    // If the object is gone, the queued requests and handlers are dropped unanswered.
    auto state = Box::take(data);
    if (!state)
        return;
    state->askingCapabilities = false;
    // Both queues are emptied before anything runs, so a send or handler that posts or checks
    // again starts a new round instead of changing the lists being walked.
    auto posts = std::exchange(state->waitingForCapabilities, {});
    auto answers = std::exchange(state->waitingForAvailability, {});
    if (reply) {
        std::set<std::string> capabilities;
        GVariantIter* iter = nullptr;
        const gchar* capability = nullptr;
        g_variant_get(reply.get(), "(as)", &iter);
        while (g_variant_iter_loop(iter, "&s", &capability))
            capabilities.insert(capability);
        g_variant_iter_free(iter);
        state->capabilities = std::move(capabilities);
        // Posts that waited were requested first, so they go out before any
        // handler below can post more.
        for (const auto& request : posts)
            send(state, request);
    } else {
        // Nobody answered: what waited has nowhere to go, and the next post
        // asks again.
        if (!posts.empty())
            log::warning(std::to_string(posts.size()) +
                         " notifications were not shown: no notification server answers");
        // Cleared so that the next post asks the server again.
        state->capabilities.reset();
    }
    // Availability rests only on whether a reply came: a server listing no capabilities still
    // counts as available.
    const auto availability =
        reply ? NotificationAvailability::available : NotificationAvailability::blocked;
    for (auto& answer : answers)
        answer(availability);
}

void askCapabilities(const std::shared_ptr<State>& state) {
    // One query at a time: later posts and checks join the queues and are served by the pending
    // reply.
    if (state->askingCapabilities)
        return;
    state->askingCapabilities = true;
    g_dbus_connection_call(state->connection.get(), serverName, serverPath, serverInterface,
                           "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, capabilitiesTimeoutMs, state->cancellable.get(),
                           onCapabilities, Box::make(state));
}

// The notification `id` as shown by `sender`, if it is one of ours from there.
State::Shown* shownFrom(State& state, guint32 id, const gchar* sender) {
    // A signal counts only when its sender equals the unique name recorded from the Notify reply;
    // a null sender never matches.
    const auto found = state.shown.find(id);
    if (found == state.shown.end() || !sender || found->second.server != sender)
        return nullptr;
    return &found->second;
}

void onActionInvoked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar*, GVariant* parameters, gpointer data) {
    auto state = Box::lock(data);
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto* shown = shownFrom(*state, id, sender);
    // Only a click on the notification itself, the default action, reaches the handler; other
    // action keys and clicks with no handler set are ignored.
    if (!shown || std::string_view(action) != defaultAction || !state->clickHandler)
        return;
    // If an ActivationToken signal for this id arrived earlier, its token goes with the click;
    // otherwise it is absent.
    NotificationClick click{shown->identifier, shown->projectRoot, shown->activationToken,
                            shown->itemID};
    // The handler may post or replace notifications; it gets its own copy of
    // the click and the map entry is not touched after the call.
    auto handler = state->clickHandler;
    handler(click);
}

void onActivationToken(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar*, GVariant* parameters, gpointer data) {
    auto state = Box::lock(data);
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    // Stored on the entry, where a later ActionInvoked for the same id picks it up.
    if (auto* shown = shownFrom(*state, id, sender))
        shown->activationToken = token;
}

void onClosed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
              GVariant* parameters, gpointer data) {
    auto state = Box::lock(data);
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
        return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Whatever the close reason, the entry is forgotten, so a later post with that identifier
    // shows a new notification rather than replacing one.
    if (shownFrom(*state, id, sender))
        state->shown.erase(id);
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(GDBusConnection* connection)
    : state_(std::make_shared<State>()) {
    state_->connection = gio::Ref<GDBusConnection>::retain(connection);
    if (!connection)
        return;
    // Each subscription gets its own weak box, freed by Box::destroy when it is unsubscribed.
    const std::pair<const char*, GDBusSignalCallback> signals[] = {
        {"ActionInvoked", onActionInvoked},
        {"ActivationToken", onActivationToken},
        {"NotificationClosed", onClosed},
    };
    // No sender filter here: the sender of each signal is checked against the
    // server that showed the notification it names.
    for (const auto& [member, callback] : signals)
        state_->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, nullptr, serverInterface, member, serverPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, callback, Box::make(state_), Box::destroy));
}

FreedesktopNotifications::~FreedesktopNotifications() {
    // Cancelling stops pending Notify and GetCapabilities calls from waiting on the server.
    g_cancellable_cancel(state_->cancellable.get());
    for (const guint subscription : state_->subscriptions)
        g_dbus_connection_signal_unsubscribe(state_->connection.get(), subscription);
}

void FreedesktopNotifications::post(const NotificationRequest& request) {
    // Without a bus a post is dropped silently; checkAvailability is the place where that shows.
    if (!state_->connection)
        return;
    if (state_->capabilities) {
        send(state_, request);
        return;
    }
    // Held until the capabilities arrive, then sent in the order posted.
    state_->waitingForCapabilities.push_back(request);
    askCapabilities(state_);
}

void FreedesktopNotifications::checkAvailability(AvailabilityHandler answer) {
    if (!state_->connection) {
        // Without a session bus nothing can show a notification; the answer
        // still comes later, as it would from a server.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<AvailabilityHandler*>(data))(NotificationAvailability::blocked);
                // Runs once; the destroy notify then deletes the heap copy of the handler.
                return G_SOURCE_REMOVE;
            },
            new AvailabilityHandler(std::move(answer)),
            [](gpointer data) { delete static_cast<AvailabilityHandler*>(data); });
        return;
    }
    // A check always starts a fresh GetCapabilities round, even when capabilities are known, so
    // the answer reflects whether a server replies now.
    state_->waitingForAvailability.push_back(std::move(answer));
    askCapabilities(state_);
}

void FreedesktopNotifications::setClickHandler(ClickHandler handler) {
    // Replaces any earlier handler; it is copied before each call, so a handler may replace
    // itself.
    state_->clickHandler = std::move(handler);
}

}  // namespace tessary::platform
