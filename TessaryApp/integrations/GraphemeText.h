#pragma once

#include <cstddef>
#include <initializer_list>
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

// A text the app composes from its own words and the engine's (a notice, a
// window title, a tray entry, a notification), its parts joined in order and
// the whole cut as shortenedText cuts it. Each part is cut before it is
// joined, so a part of megabytes is never copied whole.
[[nodiscard]] std::string composedText(std::initializer_list<std::string_view> parts,
                                       std::size_t limit);

}  // namespace tessary::integrations
