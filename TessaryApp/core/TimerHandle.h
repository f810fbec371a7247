#pragma once

// A cancellable timer returned by Scheduler::schedule.
//
// Usage: keep the handle as long as the timer should stay armed, for example
//     timeout_ = scheduler.schedule(60s, [this] { onTimeout(); });
// Calling cancel(), assigning another handle over it or destroying it disarms
// the timer, so a timer whose owner is gone never runs its task. A handle is
// move-only; a default-constructed one holds no timer.

#include <functional>
#include <memory>

namespace tessary::core {

namespace detail {

// Shared between a handle and the scheduler that will run it. `release` lets
// the scheduler drop its own bookkeeping (a GLib source, a queue entry) when
// the timer is cancelled before it fires.
struct TimerSlot {
    std::function<void()> task;
    std::function<void()> release;
    bool done = false;
};

// Runs the slot's task once, unless it was cancelled or already ran.
void fireTimer(TimerSlot& slot);

}  // namespace detail

class TimerHandle {
  public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerSlot> slot) : slot_(std::move(slot)) {}
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    ~TimerHandle() { cancel(); }

    // Disarms the timer; its task is released at once. Harmless when the
    // timer already ran or was cancelled.
    void cancel();

    // True while the timer is armed: neither run nor cancelled.
    [[nodiscard]] bool isActive() const { return slot_ && !slot_->done; }

  private:
    std::shared_ptr<detail::TimerSlot> slot_;
};

}  // namespace tessary::core
