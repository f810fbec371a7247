#include "platform/DetachedSpawn.h"

#include <glib.h>

namespace tessary::platform {

namespace {

std::vector<gchar*> rawArguments(const std::vector<std::string>& argv) {
    std::vector<gchar*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        raw.push_back(const_cast<gchar*>(argument.c_str()));
    }
    raw.push_back(nullptr);
    return raw;
}

Status spawn(const std::vector<std::string>& argv, GSpawnFlags flags, GPid* child) {
    if (argv.empty()) {
        return fail("Nothing to start.");
    }
    auto raw = rawArguments(argv);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, raw.data(), nullptr, flags, nullptr, nullptr, child, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return fail(message);
    }
    return {};
}

}  // namespace

Status spawnDetached(const std::vector<std::string>& argv) {
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib forks twice, so the program is
    // adopted by init and never waits on this process.
    return spawn(argv, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr);
}

Status spawnWatched(const std::vector<std::string>& argv, ChildEnded ended) {
    GPid child = 0;
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
    if (auto started = spawn(argv, flags, &child); !started) {
        return started;
    }
    // The watch owns the callback; it is freed when the watch fires (or with
    // the main context), and nothing in it refers to the caller.
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, child,
        [](GPid pid, gint status, gpointer data) {
            g_spawn_close_pid(pid);
            if (auto& report = *static_cast<ChildEnded*>(data)) {
                report(status);
            }
        },
        new ChildEnded(std::move(ended)),
        [](gpointer data) { delete static_cast<ChildEnded*>(data); });
    return {};
}

}  // namespace tessary::platform
