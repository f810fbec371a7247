/*
 * Gathers the app's own launch facts from Linux procfs and GLib; each reader falls back to an
 * empty result when its source cannot be read, so fromProcess always returns a context.
 */
#include "bridge/BridgeLaunchContext.h"

#include <glib.h>

namespace tessary::bridge {

namespace {

std::vector<std::string> processArguments() {
    gchar* contents = nullptr;
    gsize length = 0;
    std::vector<std::string> arguments;
    // An unreadable cmdline yields an empty list, and nothing was allocated to free.
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) {
        return arguments;
    }
    // The arguments are NUL-terminated one after the other.
    std::string_view rest(contents, length);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        // Normally every argument ends in NUL, so the rest empties after the last one; npos arises
        // only for a final unterminated argument, so "a\0b" gives "a" then "b".
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    g_free(contents);
    return arguments;
}

std::string executableDir() {
    gchar* target = g_file_read_link("/proc/self/exe", nullptr);
    if (!target) {
        return {};
    }
    gchar* dir = g_path_get_dirname(target);
    std::string result(dir);
    g_free(dir);
    g_free(target);
    return result;
}

std::vector<std::string> processEnvironment() {
    gchar** entries = g_get_environ();
    std::vector<std::string> environment;
    for (gchar** entry = entries; entry && *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    g_strfreev(entries);
    return environment;
}

}  // namespace

BridgeLaunchContext BridgeLaunchContext::fromProcess() {
    return {processArguments(), executableDir(), processEnvironment(), g_get_home_dir()};
}

}  // namespace tessary::bridge
