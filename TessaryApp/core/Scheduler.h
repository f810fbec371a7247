#pragma once

// The main thread's clock and hand-over point.
//
// Every object that waits (a request time-out, the poll interval, a reconnect
// delay) or that must resume on a later turn of the main loop takes a
// Scheduler& instead of calling GLib directly. The app passes a GLibScheduler;
// tests pass a VirtualScheduler and move its clock, so minutes of waiting run
// in microseconds.
//
//     scheduler.post([weak] { ... });                    // a later main-loop turn
//     timer_ = scheduler.schedule(3s, [this] { poll(); });  // keep the handle
//     auto started = scheduler.now();
//
// Tasks run on the main thread, one at a time. Posted tasks run in the order
// they were posted. A posted task cannot be cancelled: guard what it touches
// (see Lifetime.h and Generation.h). A timer runs only while its handle is
// kept; see TimerHandle.h.

#include <chrono>
#include <functional>

#include "core/TimerHandle.h"

namespace tessary::core {

class Scheduler {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Task = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs the task on a later turn of the main loop, never inside this call.
    virtual void post(Task task) = 0;

    // Runs the task once after the delay, unless the returned handle is
    // cancelled or destroyed first. A negative delay counts as zero.
    [[nodiscard]] virtual TimerHandle schedule(std::chrono::milliseconds delay, Task task) = 0;

    // A monotonic time: only differences between two values mean anything.
    [[nodiscard]] virtual TimePoint now() const = 0;
};

}  // namespace tessary::core
