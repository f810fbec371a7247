#include "integrations/GraphemeText.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace tessary::integrations {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// The byte offset just past the first `count` grapheme clusters of UTF-8
// text, or nothing when the text has fewer clusters than that (or ICU cannot
// tell, in which case the text is taken whole).
std::optional<std::size_t> offsetAfterGraphemes(std::string_view text, std::size_t count) {
    const auto length = static_cast<int64_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), length, &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks, utext, &status);
    }
    std::optional<std::size_t> end;
    if (U_SUCCESS(status)) {
        // Over UTF-8 text, break positions are byte offsets.
        int32_t position = ubrk_first(breaks);
        for (std::size_t passed = 0; passed < count && position != UBRK_DONE; ++passed) {
            position = ubrk_next(breaks);
        }
        if (position != UBRK_DONE) {
            end = static_cast<std::size_t>(position);
        }
    }
    ubrk_close(breaks);
    utext_close(utext);
    return end;
}

}  // namespace

std::string firstGraphemes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        // Every grapheme cluster takes at least one byte.
        return std::string(text);
    }
    const auto end = offsetAfterGraphemes(text, limit);
    return std::string(text.substr(0, end.value_or(text.size())));
}

std::string shortenedText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    const auto whole = offsetAfterGraphemes(text, limit);
    if (!whole || *whole >= text.size()) {
        return std::string(text);
    }
    if (limit == 0) {
        return {};
    }
    const auto kept = offsetAfterGraphemes(text, limit - 1);
    return std::string(text.substr(0, kept.value_or(0))) + std::string(ellipsis);
}

std::string composedText(std::initializer_list<std::string_view> parts, std::size_t limit) {
    std::string joined;
    for (const std::string_view part : parts) {
        // One character more than fits is enough to tell that the whole was cut.
        joined += firstGraphemes(part, limit + 1);
    }
    return shortenedText(joined, limit);
}

}  // namespace tessary::integrations
