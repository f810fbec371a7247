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

// After couldNotStartPrefix: the engine is given the folder as text, and a
// path that is not UTF-8 is not text it could read or report back.
inline constexpr std::string_view folderNotUTF8 =
    "the folder's path is not valid UTF-8. Rename the folder or choose another one.";

// After what FolderCheck found wrong with the folder.
inline constexpr std::string_view chooseAnotherFolder = " Choose another folder.";

// Why a request could not be written: one of its fields (named by
// RequestLineError) is not UTF-8. A folder, the one such field a user can
// give, gets words of its own; the others are named.
//   "Tessary could not send this request: the folder's path is not valid
//    UTF-8. Rename the folder or choose another one."
[[nodiscard]] inline std::string requestNotUTF8(std::string_view field) {
    struct Words {
        std::string_view field;
        std::string_view subject;
        std::string_view advice;
    };
    static constexpr Words known[] = {
        {"repo", "the folder's path", " Rename the folder or choose another one."},
        {"", "the name of one of its fields", ""},
    };
    std::string subject = "its \"" + std::string(field) + "\" value";
    std::string_view advice;
    for (const auto& words : known) {
        if (words.field == field) {
            subject = words.subject;
            advice = words.advice;
        }
    }
    return "Tessary could not send this request: " + subject + " is not valid UTF-8." +
           std::string(advice);
}

// "The Tessary engine disconnected (exit 3). Reconnect to continue."
[[nodiscard]] inline std::string engineExited(int status) {
    return "The Tessary engine disconnected (exit " + std::to_string(status) +
           "). Reconnect to continue.";
}

}  // namespace tessary::bridge::texts
