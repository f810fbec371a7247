#pragma once

// The app's one log, through GLib's structured logging under the domain
// "Tessary", so the systemd journal or standard error shows it and
// G_MESSAGES_DEBUG=Tessary adds the details. This is also what a user sends
// when something goes wrong, so nothing here may carry a secret (a connector
// token) or the content of a workspace document: callers pass fixed texts and
// values that name things (a folder, an exit status), never what the engine or
// the page said.

#include <string_view>

namespace tessary::log {

inline constexpr const char* domain = "Tessary";

enum class Level { debug, info, message, warning, critical };

void write(Level level, std::string_view text);

inline void debug(std::string_view text) {
    write(Level::debug, text);
}
inline void info(std::string_view text) {
    write(Level::info, text);
}
inline void message(std::string_view text) {
    write(Level::message, text);
}
inline void warning(std::string_view text) {
    write(Level::warning, text);
}

// Milliseconds since the process was started (its exec), read from the
// kernel's record of the start, so the figure also covers the time the
// dynamic loader spent before main.
[[nodiscard]] double millisecondsSinceExec();

// One step of the start-up trace at debug level, written as
// "startup: EVENT at N ms since exec"; each event is written once per process
// (a later call with the same event is dropped), so a step reached again after
// a reconnect does not blur the trace.
void startupStep(std::string_view event);

}  // namespace tessary::log
