/*
 * Converts between time points and UTC text in the form YYYY-MM-DDTHH:MM:SSZ; fractions of a
 * second are dropped.
 */
#include "TimeText.h"

#include <cstdio>
#include <ctime>

namespace tessary::engine {

std::string isoText(TimePoint time) {
    const std::time_t seconds = Clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<TimePoint> parseIsoText(std::string_view text) {
    // The form is exactly 20 characters. The final %c must read 'Z', and timegm reads the parts as
    // UTC; a result of -1 is rejected.
    if (text.size() != 20)
        return std::nullopt;
    std::tm parts{};
    char zone = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return std::nullopt;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    const std::time_t seconds = timegm(&parts);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return Clock::from_time_t(seconds);
}

}  // namespace tessary::engine
