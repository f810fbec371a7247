#pragma once

// A scheme task that records how it was answered, and a wait on the main
// context for the answers that come from file reads, shared by the scheme
// handlers' tests.

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/SchemeTask.h"

namespace tessary::web::testing {

struct RecordingTask : SchemeTask {
    explicit RecordingTask(std::optional<std::string> address) : address(std::move(address)) {}

    std::optional<std::string> requestURL() const override { return address; }
    void answer(const PageResponse& given, std::string_view data) override {
        response = given;
        bytes = std::string(data);
        ++answers;
    }
    void fail(PageLoadError given) override {
        error = given;
        ++answers;
    }

    std::optional<std::string> address;
    std::optional<PageResponse> response;
    std::string bytes;
    std::optional<PageLoadError> error;
    int answers = 0;
};

// File reads complete on the main context; this turns it until `done` holds,
// giving up (and failing the test) rather than hanging if it never does.
inline void runUntil(const std::function<bool()>& done) {
    bool gaveUp = false;
    const guint guard = g_timeout_add_seconds(
        20,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp);
    while (!done() && !gaveUp)
        g_main_context_iteration(nullptr, TRUE);
    if (!gaveUp)
        g_source_remove(guard);
    ASSERT_FALSE(gaveUp) << "the main context never reached the expected state";
}

}  // namespace tessary::web::testing
