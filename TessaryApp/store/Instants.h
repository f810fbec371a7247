#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace tessary::store {

// A moment on the wall clock, to the microsecond.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// Reads an internet date-time: a full date, the letter T, a time with or
// without fractional seconds, and a zone designator ("Z" or "+hh:mm").
// Anything looser (a missing zone, a space for the T, week dates) is not read,
// so that every reader of the logs-seen marks agrees on what is a time.
[[nodiscard]] std::optional<Instant> seenInstant(std::string_view text);

}  // namespace tessary::store
