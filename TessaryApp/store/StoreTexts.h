#pragma once

// Every text the store itself puts in front of the user, word for word.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::store::texts {

inline constexpr std::string_view defaultAppName = "Tessary";

inline constexpr std::string_view engineRestarting =
    "The Tessary engine stopped. Starting it again…";
inline constexpr std::string_view unsupportedProtocol =
    "This engine uses an unsupported app protocol. Rebuild the app and engine together.";

inline constexpr std::string_view folderNotUTF8 =
    "Could not open this folder: its path is not valid UTF-8. Rename the folder or choose "
    "another one.";

inline constexpr std::string_view unsupportedLink = "Tessary returned an unsupported link.";
inline constexpr std::string_view linkDidNotOpen = "Could not open this link.";
inline constexpr std::string_view webLinkDidNotOpen = "Could not open this link in your browser.";
inline constexpr std::string_view noGeneralPage = "This general has no page yet.";
inline constexpr std::string_view pageDidNotOpen = "Could not open this page in your browser.";
inline constexpr std::string_view doctrineNotFound = "This general's agent.md was not found.";
inline constexpr std::string_view doctrineDidNotOpen = "Could not open agent.md.";

// "Could not open this link: the Codex app is not installed on this computer."
[[nodiscard]] inline std::string agentAppMissing(std::string_view appName) {
    return "Could not open this link: " + std::string(appName) +
           " is not installed on this computer.";
}

// The folder panels.
inline constexpr std::string_view addFolderTitle = "Add a folder to Tessary";
inline constexpr std::string_view addFolderPrompt = "Add folder";
inline constexpr std::string_view newWindowTitle = "Open a folder in a new window";
inline constexpr std::string_view newWindowPrompt = "Open in new window";

// The most user-perceived characters an error or a notice holds. Both carry
// the engine's words (a failure's description, an action's message, an item's
// title), and the page shows the first of them with a way to read the rest.
inline constexpr std::size_t bannerTextLimit = 2000;
// The most user-perceived characters of an item's title in a job notice, as
// much as the item's row shows.
inline constexpr std::size_t noticeTitleLimit = 200;

// A job notice: "Started …" turns into "Finished: <title>" or "Stopped: <title>".
inline constexpr std::string_view startedPrefix = "Started ";

}  // namespace tessary::store::texts
