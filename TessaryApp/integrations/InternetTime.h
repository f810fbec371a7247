#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::integrations {

using Instant = std::chrono::system_clock::time_point;

// "2024-05-01T12:00:00Z": the internet date-time in UTC, whole seconds.
[[nodiscard]] std::string internetTime(Instant instant);

// Reads the same form back: full date, "T", time in whole seconds, and a zone
// of "Z" or an offset ("+02:00" or "+0200"). Anything else, fractional seconds
// included, gives nothing.
[[nodiscard]] std::optional<Instant> parseInternetTime(std::string_view text);

}  // namespace tessary::integrations
