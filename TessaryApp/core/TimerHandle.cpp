#include "core/TimerHandle.h"

#include <utility>

namespace tessary::core {

namespace detail {

void fireTimer(TimerSlot& slot) {
    if (slot.done) {
        return;
    }
    slot.done = true;
    // Take the task out before running it: the task may drop the last handle
    // and with it the slot.
    auto task = std::move(slot.task);
    auto release = std::move(slot.release);
    slot.task = nullptr;
    slot.release = nullptr;
    task();
}

}  // namespace detail

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        slot_ = std::move(other.slot_);
    }
    return *this;
}

void TimerHandle::cancel() {
    if (!slot_) {
        return;
    }
    auto slot = std::move(slot_);
    if (slot->done) {
        return;
    }
    slot->done = true;
    slot->task = nullptr;
    auto release = std::move(slot->release);
    slot->release = nullptr;
    if (release) {
        release();
    }
}

}  // namespace tessary::core
