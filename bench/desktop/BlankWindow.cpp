// The yardstick for the app's cost: the least a WebKitGTK window can be. One
// 1120 x 880 window holding a web view and a static page that turns another
// colour on each click, so the measurement script can time a click to the
// first change on screen here as it does in the app. Closing the window hides
// it and keeps the process, as the app does, so the hidden window's idle cost
// can be read too.
//
// WebKit's hardware-acceleration policy alone moves the memory and start-up
// figures by more than the app adds, so the window takes the app's policy
// ("never": drawn in software) when asked; without the option it keeps
// WebKit's default, which the script reports as a second yardstick.
//
//     tessary-blank-window [--hardware-acceleration never|always]
//                          (ends on SIGTERM or SIGINT)

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int width = 1120;
constexpr int height = 880;

constexpr const char* page = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Blank</title>
<style>
html, body { margin: 0; height: 100%; background: #ffffff; }
body.other { background: #e8eefc; }
</style>
</head>
<body>
<script>
document.addEventListener("click", () => document.body.classList.toggle("other"));
</script>
</body>
</html>
)";

struct Policy {
    const char* name;
    WebKitHardwareAccelerationPolicy value;
};
constexpr Policy policies[] = {
    {"never", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
    {"always", WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS},
};

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const Policy* policy = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--hardware-acceleration") == 0) {
        for (const auto& candidate : policies)
            if (std::strcmp(argv[2], candidate.name) == 0)
                policy = &candidate;
    }
    if (argc != 1 && !policy) {
        std::fprintf(stderr,
                     "usage: tessary-blank-window [--hardware-acceleration never|always]\n");
        return 2;
    }
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Blank WebKitGTK window");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    GtkWidget* view = webkit_web_view_new();
    if (policy)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), policy->value);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, nullptr);
    gtk_widget_show_all(window);

    gtk_main();
    gtk_widget_destroy(window);
    return 0;
}
