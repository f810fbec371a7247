#pragma once

// A token that tells callbacks whether their owner still exists.
//
// Callbacks handed to GLib or to a Scheduler may outlive the object that made
// them. The owner keeps a Lifetime as its last member (so it is destroyed
// first) and wraps such callbacks in guard():
//
//     scheduler.post(lifetime_.guard([this] { finish(); }));
//
// The wrapped callable does nothing once the owner is gone. All of this is
// main-thread only; it is not a substitute for locking.

#include <memory>
#include <utility>

namespace tessary::core {

class Lifetime {
  public:
    Lifetime() : token_(std::make_shared<char>()) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // A callable that runs `f` with the given arguments while this Lifetime
    // exists, and otherwise does nothing.
    template <class F>
    [[nodiscard]] auto guard(F f) const {
        return [alive = std::weak_ptr<char>(token_), f = std::move(f)](auto&&... args) mutable {
            if (!alive.expired()) {
                f(std::forward<decltype(args)>(args)...);
            }
        };
    }

    // For callers that check by hand.
    [[nodiscard]] std::weak_ptr<const void> watch() const { return token_; }

  private:
    std::shared_ptr<char> token_;
};

}  // namespace tessary::core
