#include "shell/StallWatch.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Log.h"

namespace tessary {

namespace {

constexpr guint intervalMs = 4;
constexpr gint64 reportEveryUs = 10 * G_USEC_PER_SEC;
// A stall longer than a frame is logged on its own with the moment it ended,
// on the monotonic clock a system-wide profile can record too, so the profile
// of that very stall can be found.
constexpr gint64 frameUs = 16'000;

}  // namespace

std::unique_ptr<StallWatch> StallWatch::fromEnvironment() {
    const char* asked = g_getenv("TESSARY_STALL_WATCH");
    if (!asked || std::string(asked) != "1")
        return nullptr;
    return std::make_unique<StallWatch>();
}

StallWatch::StallWatch() : last_(g_get_monotonic_time()), periodStart_(last_) {
    // The source is removed in the destructor, so it never outlives this.
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, intervalMs, &StallWatch::tick, this, nullptr);
}

StallWatch::~StallWatch() {
    if (source_)
        g_source_remove(source_);
}

gboolean StallWatch::tick(gpointer self) {
    auto& watch = *static_cast<StallWatch*>(self);
    const gint64 now = g_get_monotonic_time();
    // A turn due every interval that comes later waited for the main thread
    // by that much.
    const gint64 late = now - watch.last_ - gint64{intervalMs} * 1000;
    watch.longest_ = std::max(watch.longest_, late);
    if (late > frameUs) {
        char text[96];
        std::snprintf(text, sizeof text, "stall watch: %.1f ms ending at %lld us",
                      static_cast<double>(late) / 1000.0, static_cast<long long>(now));
        log::debug(text);
    }
    watch.last_ = now;
    if (now - watch.periodStart_ >= reportEveryUs)
        watch.report(now);
    return G_SOURCE_CONTINUE;
}

void StallWatch::report(gint64 now) {
    char text[96];
    std::snprintf(text, sizeof text, "stall watch: longest main-thread stall %.1f ms",
                  static_cast<double>(longest_) / 1000.0);
    log::info(text);
    longest_ = 0;
    periodStart_ = now;
}

}  // namespace tessary
