#include "core/Log.h"

#include <glib.h>
#include <time.h>
#include <unistd.h>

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
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Field 3 is the first one after the name; field 22 is the start time.
    for (int index = 3; index < 22; ++index)
        fields >> field;
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return -1;
    const long perSecond = sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? double(ticks) / double(perSecond) : -1;
}

double secondsSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

void write(Level level, std::string_view text) {
    const std::string message(text);
    const GLogField fields[] = {
        {"GLIB_DOMAIN", domain, -1},
        {"MESSAGE", message.c_str(), -1},
    };
    g_log_structured_array(flags(level), fields, G_N_ELEMENTS(fields));
}

double millisecondsSinceExec() {
    static const double start = processStartSinceBoot();
    if (start < 0)
        return 0;
    return (secondsSinceBoot() - start) * 1000.0;
}

void startupStep(std::string_view event) {
    static std::set<std::string, std::less<>> written;
    if (written.contains(event))
        return;
    written.emplace(event);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.0f", millisecondsSinceExec());
    write(Level::debug, "startup: " + std::string(event) + " at " + elapsed + " ms since exec");
}

}  // namespace tessary::log
