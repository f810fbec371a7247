#pragma once

// Turns many change notices in one main-loop turn into one update on a later
// turn, for observers that redraw (the page's state document, the tray).
//
//     UpdateCoalescer redraw_{scheduler, [this] { rebuildDocument(); }};
//     redraw_.observe(store.willChange);
//
// The update runs after the changes that triggered it, so it reads the new
// values. Destroying the coalescer disconnects it and cancels an update that
// has not run yet.

#include <sigc++/sigc++.h>

#include <functional>

#include "core/Lifetime.h"
#include "core/Scheduler.h"

namespace tessary::core {

class UpdateCoalescer : public sigc::trackable {
  public:
    UpdateCoalescer(Scheduler& scheduler, std::function<void()> update);
    UpdateCoalescer(const UpdateCoalescer&) = delete;
    UpdateCoalescer& operator=(const UpdateCoalescer&) = delete;

    // Asks for an update; any further notice before it runs is absorbed.
    void notify();

    // Calls notify() whenever the signal fires, for as long as this exists.
    void observe(sigc::signal<void()>& signal);

    [[nodiscard]] bool isScheduled() const { return scheduled_; }

  private:
    Scheduler& scheduler_;
    std::function<void()> update_;
    bool scheduled_ = false;
    Lifetime lifetime_;
};

}  // namespace tessary::core
