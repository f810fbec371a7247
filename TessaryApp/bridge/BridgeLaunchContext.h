#pragma once

// What the bridge needs to know about the app's own process to launch the
// engine: its command line (for "--bridge"), its bundle folder (for
// Resources/tessary), its environment and the user's home folder.
//
// The app uses fromProcess(); tests build one by hand to control every input.

#include <string>
#include <vector>

namespace tessary::bridge {

struct BridgeLaunchContext {
    std::vector<std::string> arguments;    // the app's command line, program name first
    std::string bundleDir;                 // the folder holding the app executable
    std::vector<std::string> environment;  // "NAME=value" entries
    std::string home;                      // the current user's home folder

    // The running process: /proc/self/cmdline, the folder of /proc/self/exe,
    // the process environment and GLib's idea of the home folder.
    [[nodiscard]] static BridgeLaunchContext fromProcess();
};

}  // namespace tessary::bridge
