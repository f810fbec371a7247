#pragma once

// A Scheduler for tests: nothing runs until the test says so, and time moves
// only when the test moves it.
//
//     VirtualScheduler scheduler;
//     Thing thing(scheduler);
//     thing.start();
//     scheduler.runPending();        // posted tasks and timers due now
//     scheduler.advance(60s);        // every timer due within the next minute,
//                                    // each at its own virtual time
//
// Timers due at the same time run in the order they were scheduled; tasks
// posted while running are run before the clock moves on. now() starts at the
// clock's epoch and changes only through advance().

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/Scheduler.h"

namespace tessary::core {

class VirtualScheduler final : public Scheduler {
  public:
    VirtualScheduler() = default;
    VirtualScheduler(const VirtualScheduler&) = delete;
    VirtualScheduler& operator=(const VirtualScheduler&) = delete;

    void post(Task task) override;
    [[nodiscard]] TimerHandle schedule(std::chrono::milliseconds delay, Task task) override;
    [[nodiscard]] TimePoint now() const override { return now_; }

    // Runs posted tasks and due timers, including the ones they add, until
    // nothing is due at the current time. Returns how many ran.
    std::size_t runPending();

    // Moves the clock forward by `by`, stopping at each timer due on the way
    // so it sees its own due time in now(). Returns how many tasks ran.
    std::size_t advance(std::chrono::milliseconds by);

    // Timers still armed.
    [[nodiscard]] std::size_t armedTimers() const;

    // Time left until the earliest armed timer, if there is one.
    [[nodiscard]] std::optional<std::chrono::milliseconds> nextTimerIn() const;

  private:
    using Key = std::pair<TimePoint, std::uint64_t>;

    // Drops timers that were cancelled or whose handles are gone, from the
    // front of the queue; returns the first armed one.
    std::map<Key, std::weak_ptr<detail::TimerSlot>>::iterator firstArmed();
    [[nodiscard]] bool runOne();

    std::deque<Task> posted_;
    std::map<Key, std::weak_ptr<detail::TimerSlot>> timers_;
    TimePoint now_{};
    std::uint64_t sequence_ = 0;
};

}  // namespace tessary::core
