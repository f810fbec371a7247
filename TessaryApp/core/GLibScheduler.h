#pragma once

// The app's Scheduler: tasks and timers are GLib sources on a main context
// (the default one unless another is given), so they run wherever that
// context's loop is iterated, which is the main thread in the app.
//
// Construct one in the shell and hand it by reference to every object that
// waits. The scheduler must outlive the objects that use it; timers that are
// still armed when their handles go away are removed from the loop.

#include <glib.h>

#include "core/Scheduler.h"

namespace tessary::core {

class GLibScheduler final : public Scheduler {
  public:
    explicit GLibScheduler(GMainContext* context = nullptr);
    ~GLibScheduler() override;
    GLibScheduler(const GLibScheduler&) = delete;
    GLibScheduler& operator=(const GLibScheduler&) = delete;

    void post(Task task) override;
    [[nodiscard]] TimerHandle schedule(std::chrono::milliseconds delay, Task task) override;
    [[nodiscard]] TimePoint now() const override;

    [[nodiscard]] GMainContext* context() const { return context_; }

  private:
    GMainContext* context_;
};

}  // namespace tessary::core
