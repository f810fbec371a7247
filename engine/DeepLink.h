#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::engine {

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ! ~ * ' ( ), with
// upper-case digits: the one encoding the app accepts in agent links.
[[nodiscard]] std::string encodeURIComponent(std::string_view text);

// A link that starts a new Claude conversation in the folder with the prompt,
// when the folder is one the app accepts in a link (absolute, no empty, "."
// or ".." parts, no control characters, at most 1024 bytes).
[[nodiscard]] std::optional<std::string> claudeNewThreadLink(std::string_view folder,
                                                             std::string_view prompt);

// A link that reopens a Codex conversation by its id.
[[nodiscard]] std::string codexThreadLink(std::string_view uuid);

}  // namespace tessary::engine
