// The yardstick for the app's cost: the least a WebKitGTK window can be. One
// 1120 x 880 window holding a web view with WebKit's default settings and a
// static page that turns another colour on each click, so the measurement
// script can time a click to the first change on screen here as it does in
// the app. Closing the window hides it and keeps the process, as the app
// does, so the hidden window's idle cost can be read too.
//
//     tessary-blank-window        (ends on SIGTERM or SIGINT)

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Blank WebKitGTK window");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, nullptr);
    gtk_widget_show_all(window);

    gtk_main();
    gtk_widget_destroy(window);
    return 0;
}
