#pragma once

// Destroys a value on a short-lived thread of its own. A busy workspace's
// snapshot is thousands of items of many strings each; freeing the one a new
// snapshot replaces took the main thread long enough to be seen. The value
// must own everything it holds and share nothing with the main thread.

#include <malloc.h>

#include <thread>
#include <utility>

namespace tessary::core {

template <class T>
void releaseElsewhere(T value) {
    std::thread([held = std::move(value)]() mutable {
        [[maybe_unused]] T gone = std::move(held);
    }).detach();
}

}  // namespace tessary::core
