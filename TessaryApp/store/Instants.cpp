#include "store/Instants.h"

#include <glib.h>

#include <string>

namespace tessary::store {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks `count` digits at `at` and moves past them.
bool digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (text.size() < at + count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!isDigit(text[at + i])) {
            return false;
        }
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

// GLib's ISO 8601 reader also takes week and ordinal dates, a space or a
// lower-case t between date and time, basic forms without separators and text
// without a zone. Only the internet form is a time here, so the shape is
// checked first and GLib then checks the ranges (month 13, February 30).
bool hasInternetForm(std::string_view text) {
    std::size_t at = 0;
    const bool dateAndTime = digits(text, at, 4) && literal(text, at, '-') && digits(text, at, 2) &&
                             literal(text, at, '-') && digits(text, at, 2) &&
                             literal(text, at, 'T') && digits(text, at, 2) &&
                             literal(text, at, ':') && digits(text, at, 2) &&
                             literal(text, at, ':') && digits(text, at, 2);
    if (!dateAndTime) {
        return false;
    }
    if (literal(text, at, '.')) {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        if (at == start) {
            return false;
        }
    }
    if (literal(text, at, 'Z')) {
        return at == text.size();
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
        return digits(text, at, 2) && literal(text, at, ':') && digits(text, at, 2) &&
               at == text.size();
    }
    return false;
}

}  // namespace

std::optional<Instant> seenInstant(std::string_view text) {
    if (!hasInternetForm(text)) {
        return std::nullopt;
    }
    const std::string owned(text);
    GDateTime* parsed = g_date_time_new_from_iso8601(owned.c_str(), nullptr);
    if (parsed == nullptr) {
        return std::nullopt;
    }
    const auto seconds = std::chrono::seconds(g_date_time_to_unix(parsed));
    const auto micros = std::chrono::microseconds(g_date_time_get_microsecond(parsed));
    g_date_time_unref(parsed);
    return Instant(seconds + micros);
}

}  // namespace tessary::store
