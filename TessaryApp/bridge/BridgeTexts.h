#pragma once

// Every text the bridge shows, word for word, in one place.

#include <string>
#include <string_view>

namespace tessary::bridge::texts {

inline constexpr std::string_view timedOut =
    "Tessary took too long to respond. Reconnect to try again.";
inline constexpr std::string_view engineMissing =
    "The Tessary engine is missing from this app. Rebuild the app bundle to include it.";
inline constexpr std::string_view couldNotStartPrefix = "Could not start the Tessary engine: ";
inline constexpr std::string_view notConnected = "The Tessary engine is not connected.";
inline constexpr std::string_view disconnected = "Tessary disconnected.";
inline constexpr std::string_view unreadableResponse =
    "The app could not read the engine response. Rebuild the app and engine together.";
inline constexpr std::string_view requestNotCompleted =
    "The engine could not complete this request.";
inline constexpr std::string_view tooMuchOutput =
    "The engine returned more data than this app can display. Reconnect to continue.";

// "The Tessary engine disconnected (exit 3). Reconnect to continue."
[[nodiscard]] inline std::string engineExited(int status) {
    return "The Tessary engine disconnected (exit " + std::to_string(status) +
           "). Reconnect to continue.";
}

}  // namespace tessary::bridge::texts
