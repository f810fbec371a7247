#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::engine {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// ISO 8601 in UTC with whole seconds, e.g. "2025-03-04T09:30:00Z".
[[nodiscard]] std::string isoText(TimePoint time);

// Reads what isoText writes; anything else gives nothing.
[[nodiscard]] std::optional<TimePoint> parseIsoText(std::string_view text);

}  // namespace tessary::engine
