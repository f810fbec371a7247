#pragma once

// The identity of one run of something that can be restarted (an engine run,
// a connection, a page load).
//
// Every asynchronous continuation copies the current value before it waits and
// compares it after; when they differ, the run it belonged to is over and the
// continuation gives up silently:
//
//     auto started = generation_;
//     bridge.request(..., [this, started](auto reply) {
//         if (started != generation_) return;
//         ...
//     });
//     ...
//     generation_.renew();   // on every stop, restart or reconnection
//
// Values are random UUIDs, so two values never compare equal by accident, not
// even across objects.

#include <string>

namespace tessary::core {

class Generation {
  public:
    // A fresh random value.
    Generation();

    // Replaces the value with a fresh random one.
    void renew();

    // The value in the standard 36-character UUID form.
    [[nodiscard]] const std::string& text() const { return value_; }

    friend bool operator==(const Generation&, const Generation&) = default;

  private:
    std::string value_;
};

}  // namespace tessary::core
