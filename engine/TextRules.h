#pragma once

#include <string>
#include <string_view>

namespace tessary::engine {

// The text without white space or line breaks at either end.
[[nodiscard]] std::string trimmedText(std::string_view text);

// At most `limit` bytes of the text's first line, cut at a character
// boundary, with "…" when something was left out.
[[nodiscard]] std::string shortLine(std::string_view text, std::size_t limit);

}  // namespace tessary::engine
