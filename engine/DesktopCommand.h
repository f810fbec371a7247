#pragma once

#include <string_view>

namespace tessary::engine {

// `tessary desktop --repo FOLDER`: answers request lines from standard input
// on standard output, one reply line per request, until standard input ends.
// Gives the process's exit status.
[[nodiscard]] int runDesktop(std::string_view folder);

}  // namespace tessary::engine
