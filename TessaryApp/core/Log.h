#pragma once

// The app's one log, through GLib's structured logging under the domain
// "Tessary", so the systemd journal or standard error shows it and
// G_MESSAGES_DEBUG=Tessary adds the details. This is also what a user sends
// when something goes wrong, so nothing here may carry a secret (a connector
// token) or the content of a workspace document: callers pass fixed texts and
// values that name things (a folder, an exit status), never what the engine or
// the page said.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::log {

inline constexpr const char* domain = "Tessary";

enum class Level { debug, info, message, warning, critical };

// Writes `text` as one entry. Whatever it carries is made printable first
// (see printable), so a folder or an engine's message cannot split the
// entry or forge another.
void write(Level level, std::string_view text);

// `text` as one line of printable UTF-8: a backslash, a control character
// (C0, DEL, C1, the line and paragraph separators) and each byte that is not
// valid UTF-8 become escapes ("\\", "\n", "\x1b", "\u2028", "\xff"), and a
// text longer than `limit` bytes is cut there, at a character boundary, and
// marked with "…".
[[nodiscard]] std::string printable(std::string_view text, std::size_t limit = 4096);

// Sends the process's log (every domain, every level) to standard error, or
// to the systemd journal where standard error is connected to it, so the
// details asked for with G_MESSAGES_DEBUG never mix with what a program
// prints on standard output. GLib's own writer sends debug and info to
// standard output. GLib takes one writer per process, set before anything
// logs, so only the app's entry calls this.
void useStandardError();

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
