#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::store {

// The longest text, in UTF-8 bytes, that may go with an action.
inline constexpr std::size_t maxActionTextBytes = 24000;

// The text without the white space and line breaks at either end (the Unicode
// space separators, line and paragraph separators, tab to carriage return and
// NEL). Text that is not valid UTF-8, or holds a NUL, gives the empty text.
[[nodiscard]] std::string trimmedActionText(std::string_view text);

// Whether a text may be sent with an action: something is left once trimmed,
// the whole text is at most 24000 bytes and it holds no NUL.
[[nodiscard]] bool validActionText(std::string_view text);

}  // namespace tessary::store
