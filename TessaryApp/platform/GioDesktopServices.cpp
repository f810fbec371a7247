#include "platform/GioDesktopServices.h"

#include <gio/gio.h>

#include "core/Log.h"
#include "platform/DetachedSpawn.h"

namespace tessary::platform {

namespace {

constexpr const char* fileManagerName = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";

std::string takeError(GError* error) {
    std::string message = error->message;
    g_error_free(error);
    return message;
}

std::string fileURI(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string result(uri);
    g_free(uri);
    g_object_unref(file);
    return result;
}

std::string parentFolder(const std::string& path) {
    gchar* folder = g_path_get_dirname(path.c_str());
    std::string result(folder);
    g_free(folder);
    return result;
}

std::string quoted(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// `message` with each occurrence of `text` replaced by "…".
std::string withoutText(std::string message, const std::string& text) {
    const std::string mark = "…";
    for (auto at = message.find(text); !text.empty() && at != std::string::npos;
         at = message.find(text, at + mark.size()))
        message.replace(at, text.size(), mark);
    return message;
}

// The scheme of a link ("https"), or "malformed" when it has none.
std::string uriScheme(const std::string& uri) {
    gchar* scheme = g_uri_parse_scheme(uri.c_str());
    std::string result = scheme ? scheme : "malformed";
    g_free(scheme);
    return result;
}

Status launchDefault(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        return fail(takeError(error));
    }
    return {};
}

// The file manager answered (or not) to ShowItems. Without a file manager
// that speaks the interface, opening the folder is the next best thing; the
// folder path travels with the call, so nothing here refers to the services
// object, which may be gone by now.
void showItemsFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* folder = static_cast<std::string*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        log::debug(std::string("no file manager showed the file (") + error->message +
                   "); opening its folder");
        g_error_free(error);
        // Nobody waits for this outcome: the request was already accepted.
        if (auto opened = launchDefault(fileURI(*folder)); !opened)
            log::warning("opening a folder failed: " + opened.error());
    }
    delete folder;
}

}  // namespace

GioDesktopServices::Environment GioDesktopServices::Environment::current() {
    Environment environment;
    if (gchar* self = g_file_read_link("/proc/self/exe", nullptr); self != nullptr) {
        environment.selfExecutable = self;
        g_free(self);
    }
    environment.terminals = TerminalSearch::fromEnvironment();
    return environment;
}

GioDesktopServices::GioDesktopServices(Environment environment)
    : environment_(std::move(environment)) {}

Status GioDesktopServices::openURI(std::string_view uri) {
    const std::string text(uri);
    if (auto opened = launchDefault(text); !opened) {
        // Only the scheme: the rest of a link may carry a sign-in code, so
        // it is left out of the system's message too.
        log::warning("opening a " + uriScheme(text) +
                     " link failed: " + withoutText(opened.error(), text));
        return fail("Could not open " + quoted(text) + ": " + opened.error());
    }
    return {};
}

Status GioDesktopServices::openFile(std::string_view path) {
    const std::string text(path);
    if (!g_path_is_absolute(text.c_str())) {
        return fail("Could not open " + quoted(text) + ": the path is not absolute.");
    }
    if (auto opened = launchDefault(fileURI(text)); !opened) {
        log::warning("opening " + text + " failed: " + opened.error());
        return fail("Could not open " + quoted(text) + ": " + opened.error());
    }
    return {};
}

bool GioDesktopServices::hasApplicationForScheme(std::string_view scheme) {
    const std::string text(scheme);
    GAppInfo* application = g_app_info_get_default_for_uri_scheme(text.c_str());
    if (application == nullptr) {
        return false;
    }
    g_object_unref(application);
    return true;
}

Status GioDesktopServices::revealFile(std::string_view path) {
    const std::string text(path);
    if (!g_path_is_absolute(text.c_str()) || !g_file_test(text.c_str(), G_FILE_TEST_EXISTS)) {
        return fail("Could not show " + quoted(text) + ": the file does not exist.");
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_error_free(error);
        if (auto opened = launchDefault(fileURI(parentFolder(text))); !opened) {
            log::warning("showing " + text + " failed: " + opened.error());
            return fail("Could not show " + quoted(text) + ": " + opened.error());
        }
        return {};
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", fileURI(text).c_str());
    // The second argument is a startup-notification id; none is known here.
    g_dbus_connection_call(bus, fileManagerName, fileManagerPath, fileManagerName, "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, showItemsFinished, new std::string(parentFolder(text)));
    g_object_unref(bus);
    return {};
}

Status GioDesktopServices::launchInstance(std::string_view folder) {
    if (environment_.selfExecutable.empty()) {
        return fail("Could not open another Tessary window: the app's own program was not found.");
    }
    auto started = spawnDetached({environment_.selfExecutable, "--repo", std::string(folder)});
    if (!started) {
        log::warning("starting another instance failed: " + started.error());
        return fail("Could not open another Tessary window: " + started.error());
    }
    return {};
}

Status GioDesktopServices::openInTerminal(std::string_view scriptPath, TerminalFailure failed) {
    const auto command = findTerminal(environment_.terminals, scriptPath);
    if (!command) {
        log::warning("no terminal program was found for a hand-off");
        return fail(
            "No terminal program was found. Install one (for example xterm) or set TERMINAL to "
            "your terminal's name, then try again.");
    }
    const std::string& program = command->argv.front();
    // Watched rather than detached: a terminal that cannot open its window
    // (no display, a broken installation) starts fine and then ends with a
    // failure, which only its exit status tells.
    auto started = spawnWatched(command->argv, [program, failed = std::move(failed)](int status) {
        GError* error = nullptr;
        if (g_spawn_check_wait_status(status, &error)) {
            return;
        }
        std::string description =
            "The terminal " + quoted(program) + " ended with a failure: " + error->message + ".";
        g_error_free(error);
        if (failed) {
            failed(std::move(description));
        }
    });
    if (!started) {
        log::warning("starting the terminal " + program + " failed: " + started.error());
        return fail("Could not start the terminal " + quoted(program) + ": " + started.error());
    }
    return {};
}

}  // namespace tessary::platform
