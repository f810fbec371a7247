#pragma once

#include <string>
#include <vector>

#include "core/Result.h"

namespace tessary::platform {

// Starts argv[0] (an absolute path) with the given arguments as a process of
// its own: standard input from /dev/null, not waited for, and reaped by the
// system rather than left as a zombie of this app. The error is GLib's text.
[[nodiscard]] Status spawnDetached(const std::vector<std::string>& argv);

}  // namespace tessary::platform
