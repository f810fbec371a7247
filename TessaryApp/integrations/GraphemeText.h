#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::integrations {

// The first `limit` user-perceived characters (extended grapheme clusters, as
// ICU's character break rules find them) of UTF-8 text, so a cut never splits
// an accented letter, a flag or an emoji sequence.
[[nodiscard]] std::string firstGraphemes(std::string_view text, std::size_t limit);

}  // namespace tessary::integrations
