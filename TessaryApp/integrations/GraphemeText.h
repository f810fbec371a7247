#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::integrations {

// The first `limit` user-perceived characters (extended grapheme clusters, as
// ICU's character break rules find them) of UTF-8 text, so a cut never splits
// an accented letter, a flag or an emoji sequence.
[[nodiscard]] std::string firstGraphemes(std::string_view text, std::size_t limit);

// The text as it fits in `limit` user-perceived characters: as it is when it
// has no more than that, else its first `limit - 1` followed by an ellipsis
// ("…", U+2026), so the reader can tell it was cut.
[[nodiscard]] std::string shortenedText(std::string_view text, std::size_t limit);

}  // namespace tessary::integrations
