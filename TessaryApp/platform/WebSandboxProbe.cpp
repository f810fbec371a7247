#include "platform/WebSandboxProbe.h"

#include <glib.h>

#include <memory>
#include <string_view>

namespace tessary::platform {

namespace {

// The first line of a program's message, cut to the bound at a character
// boundary; invalid UTF-8 is replaced.
std::string firstLine(std::string_view text) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    const std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(line.c_str(), static_cast<gssize>(line.size())), &g_free);
    line = valid.get();
    if (line.size() > maxSandboxReasonBytes) {
        // Back to the first byte of the character the bound falls in.
        std::size_t cut = maxSandboxReasonBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    return line;
}

}  // namespace

Status probeWebSandbox(const WebSandboxTools& tools) {
    if (!g_file_test(tools.bubblewrap.c_str(), G_FILE_TEST_IS_EXECUTABLE))
        return fail("bubblewrap (" + tools.bubblewrap + ") is not installed");
    if (!g_file_test(tools.dbusProxy.c_str(), G_FILE_TEST_IS_EXECUTABLE))
        return fail("xdg-dbus-proxy (" + tools.dbusProxy + ") is not installed");

    // The namespaces and mounts WebKitGTK asks of bubblewrap for its web
    // process; "true" then ends at once.
    const char* argv[] = {
        tools.bubblewrap.c_str(),
        "--die-with-parent",
        "--unshare-pid",
        "--unshare-uts",
        "--unshare-ipc",
        "--unshare-net",
        "--ro-bind",
        "/",
        "/",
        "--dev",
        "/dev",
        "--proc",
        "/proc",
        "--tmpfs",
        "/tmp",
        "--",
        "true",
        nullptr,
    };
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(
        nullptr, const_cast<gchar**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDIN_FROM_DEV_NULL),
        nullptr, nullptr, nullptr, &errors, &status, &error);
    const std::unique_ptr<gchar, decltype(&g_free)> ownedErrors(errors, &g_free);
    if (!ran) {
        const std::string reason = error && error->message ? error->message : "";
        if (error)
            g_error_free(error);
        return fail(firstLine("bubblewrap could not be started: " + reason));
    }
    if (!g_spawn_check_wait_status(status, nullptr)) {
        const std::string said = errors ? firstLine(errors) : "";
        return fail(firstLine(said.empty() ? "bubblewrap could not make its namespaces" : said));
    }
    return {};
}

}  // namespace tessary::platform
