#pragma once

// A measuring aid, off unless TESSARY_STALL_WATCH=1: a short timer on the main
// loop notes how late each of its turns comes, and every ten seconds the log
// gets the longest wait seen, which is the longest time the main thread was
// busy with something else (a parse, a comparison, a layout). The timer runs
// only while the watch is on, so the app at rest is unchanged without it.

#include <glib.h>

#include <memory>

namespace tessary {

class StallWatch {
  public:
    // A watch when the environment asks for one, nothing otherwise.
    [[nodiscard]] static std::unique_ptr<StallWatch> fromEnvironment();

    StallWatch();
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

  private:
    static gboolean tick(gpointer self);
    void report(gint64 now);

    guint source_ = 0;
    gint64 last_ = 0;
    gint64 periodStart_ = 0;
    gint64 longest_ = 0;
};

}  // namespace tessary
