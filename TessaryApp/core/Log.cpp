/*
 * Maps the app's log calls onto GLib structured logging: each text is first escaped into one
 * bounded, printable line, then logged under the app's domain. An optional writer sends every
 * level to standard error, or to the journal when standard error is connected to it. Start-up
 * timing subtracts the process start, read from /proc, from the boot-time clock, and each start-up
 * event is logged only once.
 */
#include "core/Log.h"

#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tessary::log {

namespace {

GLogLevelFlags flags(Level level) {
    switch (level) {
        case Level::debug:
            return G_LOG_LEVEL_DEBUG;
        case Level::info:
            return G_LOG_LEVEL_INFO;
        case Level::message:
            return G_LOG_LEVEL_MESSAGE;
        case Level::warning:
            return G_LOG_LEVEL_WARNING;
        case Level::critical:
            return G_LOG_LEVEL_CRITICAL;
    }
    // Reached only for a value outside the enum.
    return G_LOG_LEVEL_MESSAGE;
}

// The process's start in seconds since boot (field 22 of /proc/self/stat, in
// clock ticks), or a negative value where it cannot be read.
double processStartSinceBoot() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // The command name (field 2) may hold spaces and parentheses; the fields
    // after it start behind the last closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    // The offset of two skips the ")" and the space after it; for "1234 (my app) S 1 ..." this
    // leaves "S 1 ...", with the state as field 3.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Field 3 is the first one after the name; field 22 is the start time.
    for (int index = 3; index < 22; ++index)
        fields >> field;
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return -1;
    // Ticks are divided by the clock-tick rate; for example 250000 ticks at 100 per second give
    // 2500 seconds.
    const long perSecond = sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? double(ticks) / double(perSecond) : -1;
}

double secondsSinceBoot() {
    timespec now{};
    // CLOCK_BOOTTIME counts from boot, like the start time, so the difference between them is the
    // process's age.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The writer useStandardError installs: GLib's own filter (G_MESSAGES_DEBUG)
// and its format, but always on standard error.
GLogWriterOutput writeToStandardError(GLogLevelFlags level, const GLogField* fields, gsize count,
                                      gpointer data) {
    // A journal stream gets the structured fields as they are, without formatting.
    if (g_log_writer_is_journald(fileno(stderr)))
        return g_log_writer_journald(level, fields, count, data);
    // Only info and debug pass through GLib's filter; message and above are always written. The
    // domain is looked up so G_MESSAGES_DEBUG can select entries by domain.
    if (!(level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL |
                   G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE))) {
        const char* entryDomain = nullptr;
        for (gsize index = 0; index < count; ++index)
            if (g_strcmp0(fields[index].key, "GLIB_DOMAIN") == 0)
                entryDomain = static_cast<const char*>(fields[index].value);
        if (g_log_writer_default_would_drop(level, entryDomain))
            return G_LOG_WRITER_HANDLED;
    }
    // Colour is used only where standard error supports it; the formatted line is freed after
    // writing.
    gchar* line = g_log_writer_format_fields(level, fields, count,
                                             g_log_writer_supports_color(fileno(stderr)));
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    // Flushed after each entry so it appears at once even when standard error is buffered.
    std::fflush(stderr);
    g_free(line);
    return G_LOG_WRITER_HANDLED;
}

// The length of the valid UTF-8 sequence at `at`, or 0 where the bytes there
// are not one.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t lowest = 0;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start sequences of two, three and four bytes; a
    // continuation byte or any other lead byte is not a valid start and gives 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For E2 80 A8: 0x2, then 0x80, then (0x80 << 6) | 0x28 = 0x2028.
    char32_t point = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(at + index) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(at + index) & 0x3F);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    // Rejects overlong forms (C0 80 encodes 0 in two bytes, below 0x80), values above 0x10FFFF and
    // UTF-16 surrogates.
    return point < lowest || point > 0x10FFFF || surrogate ? 0 : length;
}

// Expects a sequence that sequenceLength has already accepted; nothing is checked here.
char32_t decode(std::string_view sequence) {
    if (sequence.size() == 1)
        return static_cast<unsigned char>(sequence[0]);
    char32_t point = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
    for (std::size_t index = 1; index < sequence.size(); ++index)
        point = (point << 6) | (static_cast<unsigned char>(sequence[index]) & 0x3F);
    return point;
}

std::string hexEscape(const char* form, unsigned value) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, form, value);
    return escaped;
}

}  // namespace

// Walks the text one sequence at a time; an invalid byte is escaped alone and the walk resumes at
// the next byte.
std::string printable(std::string_view text, std::size_t limit) {
    std::string result;
    result.reserve(std::min(text.size(), limit) + 8);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        std::string piece;
        if (length == 0) {
            piece = hexEscape("\\x%02x", static_cast<unsigned char>(text[at]));
        } else {
            const char32_t point = decode(text.substr(at, length));
            if (point == '\\')
                piece = "\\\\";
            else if (point == '\n')
                piece = "\\n";
            else if (point == '\r')
                piece = "\\r";
            else if (point == '\t')
                piece = "\\t";
            else if (point < 0x20 || point == 0x7F)
                piece = hexEscape("\\x%02x", unsigned(point));
            else if ((point >= 0x80 && point < 0xA0) || point == 0x2028 || point == 0x2029)
                piece = hexEscape("\\u%04x", unsigned(point));
            else
                piece = std::string(text.substr(at, length));
        }
        // Checked before each piece is added, so the cut falls between whole characters or escapes
        // and the result is at most `limit` bytes plus the ellipsis: "abcdef" with limit 5 gives
        // "abcde…".
        if (result.size() + piece.size() > limit) {
            result += "\u2026";
            return result;
        }
        result += piece;
        at += length == 0 ? 1 : length;
    }
    return result;
}

void useStandardError() {
    // Replaces GLib's writer for the whole process, with no user data and no destroy function.
    g_log_set_writer_func(writeToStandardError, nullptr, nullptr);
}

void write(Level level, std::string_view text) {
    // The text is escaped before it reaches GLib, so one entry stays one line.
    const std::string message = printable(text);
    const GLogField fields[] = {
        {"GLIB_DOMAIN", domain, -1},
        {"MESSAGE", message.c_str(), -1},
    };
    g_log_structured_array(flags(level), fields, G_N_ELEMENTS(fields));
}

double millisecondsSinceExec() {
    // Read once on the first call; when the start cannot be read, every call returns 0.
    static const double start = processStartSinceBoot();
    if (start < 0)
        return 0;
    return (secondsSinceBoot() - start) * 1000.0;
}

void startupStep(std::string_view event) {
    // Events are deduplicated by their exact text.
    static std::set<std::string, std::less<>> written;
    if (written.contains(event))
        return;
    written.emplace(event);
    char elapsed[32];
    // "%.0f" rounds to whole milliseconds.
    std::snprintf(elapsed, sizeof elapsed, "%.0f", millisecondsSinceExec());
    write(Level::debug, "startup: " + std::string(event) + " at " + elapsed + " ms since exec");
}

}  // namespace tessary::log
