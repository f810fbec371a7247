/*
 * Keeps posted tasks in a first-in, first-out deque and timers in a map keyed by due time and a
 * rising sequence number, so timers due at the same time fire in the order they were scheduled.
 * The map holds each slot only weakly; the handle owns it, so a dropped handle leaves an expired
 * entry that is pruned later. runOne always prefers a posted task over a timer, and advance moves
 * now_ to each due timer in turn, draining everything runnable at each stop before settling on the
 * target.
 */
#include "core/VirtualScheduler.h"

#include <algorithm>

namespace tessary::core {

void VirtualScheduler::post(Task task) {
    posted_.push_back(std::move(task));
}

TimerHandle VirtualScheduler::schedule(std::chrono::milliseconds delay, Task task) {
    auto slot = std::make_shared<detail::TimerSlot>();
    slot->task = std::move(task);
    // A negative delay clamps to zero, so a timer scheduled for -5ms at time 100ms is due at 100ms
    // and runs on the next runPending.
    timers_.emplace(Key{now_ + std::max(delay, std::chrono::milliseconds(0)), sequence_++}, slot);
    return TimerHandle(std::move(slot));
}

std::map<VirtualScheduler::Key, std::weak_ptr<detail::TimerSlot>>::iterator
VirtualScheduler::firstArmed() {
    auto it = timers_.begin();
    while (it != timers_.end()) {
        auto slot = it->second.lock();
        if (slot && !slot->done) {
            return it;
        }
        // erase returns the following entry, so pruning walks forward until it reaches an armed
        // timer or the end.
        it = timers_.erase(it);
    }
    return it;
}

bool VirtualScheduler::runOne() {
    if (!posted_.empty()) {
        auto task = std::move(posted_.front());
        posted_.pop_front();
        task();
        return true;
    }
    auto it = firstArmed();
    // A timer due later than now_ stays queued; runOne never moves the clock.
    if (it == timers_.end() || it->first.first > now_) {
        return false;
    }
    auto slot = it->second.lock();
    // The entry is erased before firing, and the local lock keeps the slot alive even if the task
    // drops the last handle.
    timers_.erase(it);
    detail::fireTimer(*slot);
    return true;
}

std::size_t VirtualScheduler::runPending() {
    std::size_t ran = 0;
    while (runOne()) {
        ++ran;
    }
    return ran;
}

std::size_t VirtualScheduler::advance(std::chrono::milliseconds by) {
    const TimePoint target = now_ + std::max(by, std::chrono::milliseconds(0));
    std::size_t ran = runPending();
    for (auto it = firstArmed(); it != timers_.end() && it->first.first <= target;
         it = firstArmed()) {
        // With timers at 10s and 30s and advance(60s) from 0, the clock stops at 10s, then 30s,
        // draining each time, then lands on 60s.
        now_ = std::max(now_, it->first.first);
        ran += runPending();
    }
    now_ = target;
    return ran + runPending();
}

std::size_t VirtualScheduler::armedTimers() const {
    return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [](auto& entry) {
        auto slot = entry.second.lock();
        return slot && !slot->done;
    }));
}

std::optional<std::chrono::milliseconds> VirtualScheduler::nextTimerIn() const {
    for (const auto& [key, weak] : timers_) {
        auto slot = weak.lock();
        if (slot && !slot->done) {
            // Zero when the earliest armed timer is already due.
            return std::chrono::duration_cast<std::chrono::milliseconds>(key.first - now_);
        }
    }
    return std::nullopt;
}

}  // namespace tessary::core
