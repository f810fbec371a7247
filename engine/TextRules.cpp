/*
 * Trims blank characters from both ends and shortens text to its first line within a byte limit,
 * without splitting a UTF-8 character.
 */
#include "TextRules.h"

namespace tessary::engine {

namespace {
constexpr std::string_view blank = " \t\r\n\v\f";
}

std::string trimmedText(std::string_view text) {
    const auto begin = text.find_first_not_of(blank);
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(blank);
    return std::string(text.substr(begin, end - begin + 1));
}

// Text that is a single line within the limit comes back whole. For "hello\nworld" with limit 10
// the line is "hello", but text remains after it, so the result is "hello…".
std::string shortLine(std::string_view text, std::size_t limit) {
    const std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() <= limit && line.size() == text.size())
        return std::string(line);
    std::size_t cut = std::min(limit, line.size());
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return trimmedText(line.substr(0, cut)) + "…";
}

}  // namespace tessary::engine
