#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::engine {

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ! ~ * ' ( ), with
// upper-case digits: the one encoding the app accepts in agent links.
[[nodiscard]] std::string encodeURIComponent(std::string_view text);

// A folder the app accepts in a link: valid UTF-8 of more than 1 and at most
// 1024 UTF-16 code units, absolute, with no empty, "." or ".." part, and no
// control, format, line separator or paragraph separator character.
[[nodiscard]] bool isLinkFolder(std::string_view folder);

// A prompt the app accepts in a link: valid UTF-8 of at most 8000 UTF-16 code
// units, not only white space and line breaks, and with no control, format,
// line separator or paragraph separator character but the tab and the line
// feed (so no carriage return).
[[nodiscard]] bool isLinkPrompt(std::string_view prompt);

// A link that starts a new Claude conversation in the folder with the prompt,
// when both are ones the app accepts in a link; the app would refuse any
// other, and the user would be offered an action that cannot work.
[[nodiscard]] std::optional<std::string> claudeNewThreadLink(std::string_view folder,
                                                             std::string_view prompt);

// A link that reopens a Codex conversation by its id.
[[nodiscard]] std::string codexThreadLink(std::string_view uuid);

}  // namespace tessary::engine
