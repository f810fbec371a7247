#include "store/Instants.h"

#include <glib.h>

#include <string>

namespace tessary::store {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads `count` digits at `at` as a number and moves past them.
bool number(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    if (text.size() < at + count) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isDigit(text[at + i])) {
            return false;
        }
        value = value * 10 + (text[at + i] - '0');
    }
    at += count;
    return true;
}

bool literal(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) {
        return false;
    }
    ++at;
    return true;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The text with its fraction of a second cut to microseconds, the most an
// Instant holds (GLib refuses fractions much longer than that), when it has
// the internet form with every field in range; nothing otherwise.
//
// The form: a full date, the letter T, a time with or without fractional
// seconds, and "Z" or an offset "+hh:mm"/"-hh:mm", letters in upper case. The
// ranges: years 0001 to 9999, the days of the month (leap years counted),
// hours 00 to 23, minutes and seconds 00 to 59 (no leap second), offsets up
// to 23:59. GLib alone takes more (week dates, a space or a lower-case t, no
// zone, second 60, offset 24:00); the page's own reader, which decides what it
// sends, keeps to exactly this.
std::optional<std::string> internetForm(std::string_view text) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool dateAndTime =
        number(text, at, 4, year) && literal(text, at, '-') && number(text, at, 2, month) &&
        literal(text, at, '-') && number(text, at, 2, day) && literal(text, at, 'T') &&
        number(text, at, 2, hour) && literal(text, at, ':') && number(text, at, 2, minute) &&
        literal(text, at, ':') && number(text, at, 2, second);
    if (!dateAndTime || year < 1 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::string kept(text.substr(0, at));
    if (literal(text, at, '.')) {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        if (at == start) {
            return std::nullopt;
        }
        kept += text.substr(start - 1, std::min<std::size_t>(at - start, 6) + 1);
    }
    const std::size_t zone = at;
    if (literal(text, at, 'Z')) {
        return at == text.size() ? std::optional(kept + "Z") : std::nullopt;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
        int offsetHours = 0, offsetMinutes = 0;
        if (number(text, at, 2, offsetHours) && literal(text, at, ':') &&
            number(text, at, 2, offsetMinutes) && at == text.size() && offsetHours <= 23 &&
            offsetMinutes <= 59) {
            return kept + std::string(text.substr(zone));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Instant> seenInstant(std::string_view text) {
    const auto form = internetForm(text);
    if (!form) {
        return std::nullopt;
    }
    GDateTime* parsed = g_date_time_new_from_iso8601(form->c_str(), nullptr);
    if (parsed == nullptr) {
        return std::nullopt;
    }
    const auto seconds = std::chrono::seconds(g_date_time_to_unix(parsed));
    const auto micros = std::chrono::microseconds(g_date_time_get_microsecond(parsed));
    g_date_time_unref(parsed);
    return Instant(seconds + micros);
}

}  // namespace tessary::store
