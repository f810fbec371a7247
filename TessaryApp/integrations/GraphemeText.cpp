#include "integrations/GraphemeText.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessary::integrations {

std::string firstGraphemes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        // Every grapheme cluster takes at least one byte.
        return std::string(text);
    }
    const auto length = static_cast<int64_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), length, &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks, utext, &status);
    }
    std::size_t end = text.size();
    if (U_SUCCESS(status)) {
        // Over UTF-8 text, break positions are byte offsets.
        int32_t position = ubrk_first(breaks);
        for (std::size_t count = 0; count < limit && position != UBRK_DONE; ++count) {
            position = ubrk_next(breaks);
        }
        if (position != UBRK_DONE) {
            end = static_cast<std::size_t>(position);
        }
    }
    ubrk_close(breaks);
    utext_close(utext);
    return std::string(text.substr(0, end));
}

}  // namespace tessary::integrations
