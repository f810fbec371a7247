#include "core/UpdateCoalescer.h"

#include <utility>

namespace tessary::core {

UpdateCoalescer::UpdateCoalescer(Scheduler& scheduler, std::function<void()> update)
    : scheduler_(scheduler), update_(std::move(update)) {}

void UpdateCoalescer::notify() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    scheduler_.post(lifetime_.guard([this] {
        // Cleared before the update runs, so changes the update itself makes
        // ask for a fresh update instead of being lost.
        scheduled_ = false;
        update_();
    }));
}

void UpdateCoalescer::observe(sigc::signal<void()>& signal) {
    signal.connect(sigc::mem_fun(*this, &UpdateCoalescer::notify));
}

}  // namespace tessary::core
