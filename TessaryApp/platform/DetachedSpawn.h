#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Result.h"

namespace tessary::platform {

// Starts argv[0] (an absolute path) with the given arguments as a process of
// its own: standard input from /dev/null, not waited for, and reaped by the
// system rather than left as a zombie of this app. The error is GLib's text.
[[nodiscard]] Status spawnDetached(const std::vector<std::string>& argv);

// Starts argv[0] as spawnDetached does, but as a child of this process that
// the main context watches: `ended` runs there with its wait status when it
// ends (and the child is reaped then). If the main loop stops first, the
// child simply runs on.
using ChildEnded = std::function<void(int waitStatus)>;
[[nodiscard]] Status spawnWatched(const std::vector<std::string>& argv, ChildEnded ended);

}  // namespace tessary::platform
