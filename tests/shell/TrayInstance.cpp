// Another instance of the app for the tray tests: a process that shows one
// tray item on the session bus, titled "Other instance", until it is told to
// end.

#include <glib-unix.h>

#include "platform/StatusNotifierItem.h"

int main() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    {
        tessary::platform::StatusNotifierItem item(
            {"app.tessary.Tessary", [] { return std::vector<tessary::platform::TrayMenuEntry>{}; },
             nullptr});
        item.setLabel("Other instance");
        g_main_loop_run(loop);
    }
    g_main_loop_unref(loop);
    return 0;
}
