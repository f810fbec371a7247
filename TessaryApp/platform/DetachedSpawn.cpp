#include "platform/DetachedSpawn.h"

#include <glib.h>

namespace tessary::platform {

Status spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return fail("Nothing to start.");
    }
    std::vector<gchar*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        raw.push_back(const_cast<gchar*>(argument.c_str()));
    }
    raw.push_back(nullptr);

    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib forks twice, so the program is
    // adopted by init and never waits on this process.
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL);
    if (!g_spawn_async(nullptr, raw.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return fail(message);
    }
    return {};
}

}  // namespace tessary::platform
