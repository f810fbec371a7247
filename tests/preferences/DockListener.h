#pragma once

// Listens for launcher-entry Update signals on a bus the way a dock does, and
// keeps what each one said.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PrivateBus.h"

namespace tessary::testing {

struct Update {
    std::string sender;
    std::string path;
    std::string uri;
    std::optional<std::int64_t> count;
    std::optional<bool> visible;
};

// Listens for Update signals the way a dock does.
class DockListener {
  public:
    explicit DockListener(GDBusConnection* connection) : connection_(connection) {
        subscription_ = g_dbus_connection_signal_subscribe(
            connection, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onUpdate, this, nullptr);
        // The bus routes signals to the listener only once it has the match rule.
        roundTrip(connection);
    }
    ~DockListener() { g_dbus_connection_signal_unsubscribe(connection_, subscription_); }

    std::vector<Update> updates;

  private:
    static void onUpdate(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                         const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<DockListener*>(data);
        Update update{sender, path, {}, {}, {}};
        const gchar* uri = nullptr;
        GVariantIter* properties = nullptr;
        g_variant_get(parameters, "(&sa{sv})", &uri, &properties);
        update.uri = uri;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_loop(properties, "{&sv}", &key, &value)) {
            if (std::string(key) == "count" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
                update.count = g_variant_get_int64(value);
            if (std::string(key) == "count-visible" &&
                g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                update.visible = g_variant_get_boolean(value);
        }
        g_variant_iter_free(properties);
        self->updates.push_back(update);
    }

    GDBusConnection* connection_;
    guint subscription_ = 0;
};

}  // namespace tessary::testing
