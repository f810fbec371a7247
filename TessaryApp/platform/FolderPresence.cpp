/*
 * Maps a folder to a session-bus name and serves a Present method at one object path, so a launch
 * for a folder can hand it to the instance that already has it. FolderPresence registers the
 * object once when built, and follow then owns the name of the current folder, dropping the
 * previous one. Bus callbacks reach the shared State through weak boxes, so they do nothing once
 * the object is gone. presentFolderElsewhere is the caller's side: a blocking call that succeeds
 * only when a running owner replies.
 */
#include "platform/FolderPresence.h"

#include <stdlib.h>

#include "core/Log.h"

namespace tessary::platform {

namespace {

constexpr const char* objectPath = "/app/tessary/Tessary/Folder";
constexpr const char* interfaceName = "app.tessary.Tessary.Folder";
constexpr const char* introspection =
    "<node><interface name='app.tessary.Tessary.Folder'>"
    "<method name='Present'><arg type='s' name='activation_token' direction='in'/></method>"
    "</interface></node>";
// A hung owner must not keep a launch from ending.
constexpr int presentTimeoutMilliseconds = 5000;

// realpath resolves symbolic links and relative parts; when it fails, as for a path that does not
// exist, the path is used as written.
std::string resolved(const std::string& folder) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return folder;
    std::string path(real);
    free(real);
    return path;
}

}  // namespace

std::string folderBusName(const std::string& folder) {
    const std::string path = resolved(folder);
    // The SHA-256 hex digest has 64 digits; only the first 32 go into the name.
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(path.data()), path.size());
    // A name element may not begin with a digit.
    std::string name = "app.tessary.Tessary.Folder.F" + std::string(digest, 32);
    g_free(digest);
    return name;
}

bool presentFolderElsewhere(GDBusConnection* bus, const std::string& folder,
                            const std::string& activationToken) {
    if (!bus)
        return false;
    gio::Error error;
    GError* raw = nullptr;
    // NO_AUTO_START keeps the bus from starting a service to answer, so only a running owner
    // replies; no owner means a null reply and false.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, folderBusName(folder).c_str(), objectPath, interfaceName, "Present",
        g_variant_new("(s)", activationToken.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        presentTimeoutMilliseconds, nullptr, &raw);
    // The error is only handed to the owning handle to be freed; the outcome rests on the reply
    // alone.
    error.reset(raw);
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

struct FolderPresence::State {
    gio::Ref<GDBusConnection> bus;
    std::function<void(const std::optional<std::string>&)> present;
    guint registration = 0;
    guint ownership = 0;
    std::optional<std::string> name;
    bool owned = false;
};

namespace {

using Box = gio::WeakBox<FolderPresence::State>;

}  // namespace

FolderPresence::FolderPresence(GDBusConnection* bus,
                               std::function<void(const std::optional<std::string>&)> present)
    : state_(std::make_shared<State>()) {
    state_->bus = gio::Ref<GDBusConnection>::retain(bus);
    state_->present = std::move(present);
    if (!bus)
        return;
    // Both are static: parsed and built once, they outlive every registration that points at them.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
            const gchar* token = nullptr;
            g_variant_get(parameters, "(&s)", &token);
            // The caller is answered before the handler runs, so its blocking call returns without
            // waiting for the window.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // An empty token becomes absent, as the present callback expects for a launch with
            // none.
            if (auto state = Box::lock(data); state && state->present)
                state->present(token && *token ? std::optional<std::string>(token) : std::nullopt);
        },
        nullptr,
        nullptr,
        {}};
    state_->registration = g_dbus_connection_register_object(
        bus, objectPath, node->interfaces[0], &vtable, Box::make(state_), Box::destroy, nullptr);
}

FolderPresence::~FolderPresence() {
    follow(std::nullopt);
    if (state_->registration)
        g_dbus_connection_unregister_object(state_->bus.get(), state_->registration);
}

void FolderPresence::follow(const std::optional<std::string>& folder) {
    const auto name = folder ? std::optional(folderBusName(*folder)) : std::nullopt;
    // Following the same folder again, or staying without one, changes nothing; otherwise the old
    // name is given up first.
    if (name == state_->name)
        return;
    if (state_->ownership)
        g_bus_unown_name(state_->ownership);
    state_->ownership = 0;
    state_->owned = false;
    state_->name = name;
    // The name is recorded even when it cannot be owned, so calling follow again with the same
    // folder stays a no-op, and owned stays false.
    if (!name || !state_->bus || !state_->registration)
        return;
    // DO_NOT_QUEUE: when another instance holds the name, this one does not wait for it; the lost
    // callback runs and owned stays false.
    state_->ownership = g_bus_own_name_on_connection(
        state_->bus.get(), name->c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            if (auto state = Box::lock(data))
                state->owned = true;
        },
        [](GDBusConnection*, const gchar* lost, gpointer data) {
            if (auto state = Box::lock(data); state && state->owned)
                state->owned = false;
            // Another instance opened the folder first; it keeps it.
            log::debug(std::string("the folder's bus name is held elsewhere: ") + lost);
        },
        Box::make(state_), Box::destroy);
}

std::optional<std::string> FolderPresence::ownedName() const {
    // A name counts only after the bus confirmed ownership; a requested but refused name gives
    // nothing.
    return state_->owned ? state_->name : std::nullopt;
}

}  // namespace tessary::platform
