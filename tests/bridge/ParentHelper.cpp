// Stands in for the app in the process tests: starts an engine through a real
// BridgeClient, says so, and runs the main loop until it is killed, or until
// SIGTERM, on which it quits as the app does: it stops the engine, leaves
// the loop and takes the bridge down.
//
//     tessary_bridge_parent_helper ENGINE FOLDER

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <cstdio>

#include "bridge/BridgeClient.h"
#include "core/GLibScheduler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ENGINE FOLDER\n", argv[0]);
        return 2;
    }
    tessary::core::GLibScheduler scheduler;
    tessary::bridge::BridgeClient bridge(scheduler, std::string(argv[1]));
    if (auto started = bridge.start(argv[2]); !started) {
        std::fprintf(stderr, "%s\n", started.error().description().c_str());
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Quit {
        tessary::bridge::BridgeClient* bridge;
        GMainLoop* loop;
    } quit{&bridge, loop};
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) {
            auto* quit = static_cast<Quit*>(data);
            quit->bridge->stop();
            g_main_loop_quit(quit->loop);
            return G_SOURCE_REMOVE;
        },
        &quit);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
