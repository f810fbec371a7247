#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace tessary::integrations {

// Runs the main context until done() or a generous deadline: a terminal's
// end is seen there. A wait for an outcome, not a measure of speed.
inline bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(5000);
    }
    return true;
}

}  // namespace tessary::integrations
