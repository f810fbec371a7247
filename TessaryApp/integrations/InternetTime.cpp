/*
 * Converts between system-clock instants and internet date-time text. Formatting drops sub-second
 * parts and writes UTC with a "Z" suffix through GLib's GDateTime. Parsing first checks the exact
 * character layout itself, then hands the text to GLib's ISO 8601 reader, which checks ranges and
 * applies the zone. Text made by internetTime always has the layout the parser accepts.
 */
#include "integrations/InternetTime.h"

#include <glib.h>

namespace tessary::integrations {

namespace {

// True only when all `count` places from `from` exist and are ASCII digits, so running past the
// end gives false and callers need not check the length first; a count of 0 gives true.
bool digitsAt(std::string_view text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || !g_ascii_isdigit(text[i])) {
            return false;
        }
    }
    return true;
}

// "Z", "+hh:mm" or "+hhmm" (or with "-").
bool isZone(std::string_view zone) {
    if (zone == "Z") {
        return true;
    }
    if (zone.empty() || (zone[0] != '+' && zone[0] != '-')) {
        return false;
    }
    if (zone.size() == 6) {
        return digitsAt(zone, 1, 2) && zone[3] == ':' && digitsAt(zone, 4, 2);
    }
    // The four digits of "+0200" are not range-checked here; GLib does that.
    return zone.size() == 5 && digitsAt(zone, 1, 4);
}

}  // namespace

std::string internetTime(Instant instant) {
    // floor, not truncation, so an instant half a second before the epoch becomes -1 s, not 0.
    const auto seconds =
        std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
    GDateTime* time = g_date_time_new_from_unix_utc(static_cast<gint64>(seconds));
    // GLib gives no date for seconds outside its year range, and then the result is an empty
    // string.
    if (time == nullptr) {
        return {};
    }
    gchar* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
    std::string result(text);
    g_free(text);
    g_date_time_unref(time);
    return result;
}

std::optional<Instant> parseInternetTime(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss is 19 characters; the zone follows.
    const bool shaped = text.size() > 19 && digitsAt(text, 0, 4) && text[4] == '-' &&
                        digitsAt(text, 5, 2) && text[7] == '-' && digitsAt(text, 8, 2) &&
                        text[10] == 'T' && digitsAt(text, 11, 2) && text[13] == ':' &&
                        digitsAt(text, 14, 2) && text[16] == ':' && digitsAt(text, 17, 2) &&
                        isZone(text.substr(19));
    // A zone must follow the 19 fixed characters, so "2024-05-01T12:00:00.5Z" fails: ".5Z" is not
    // a zone.
    if (!shaped) {
        return std::nullopt;
    }
    // GLib checks the ranges (month 13, February 30th) and applies the zone.
    const std::string owned(text);
    // Copied because a string_view need not end in NUL. The layout check already demands a zone,
    // so the default zone passed as null is never used.
    GDateTime* time = g_date_time_new_from_iso8601(owned.c_str(), nullptr);
    if (time == nullptr) {
        return std::nullopt;
    }
    const gint64 seconds = g_date_time_to_unix(time);
    g_date_time_unref(time);
    return Instant(std::chrono::seconds(seconds));
}

}  // namespace tessary::integrations
