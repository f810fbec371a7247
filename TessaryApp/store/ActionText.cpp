/*
 * Trims white space and line breaks from both ends of an action's UTF-8 text, giving the empty
 * text for invalid UTF-8. validActionText adds the byte limit and the NUL check to that trim, so a
 * text that is blank throughout is refused.
 */
#include "store/ActionText.h"

#include <glib.h>

namespace tessary::store {
namespace {

bool isSpaceOrNewline(gunichar c) {
    // Tab through carriage return and NEL count here directly, because their Unicode type is
    // control rather than separator.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    switch (g_unichar_type(c)) {
        case G_UNICODE_SPACE_SEPARATOR:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string trimmedActionText(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) {
        return {};
    }
    // Walk once, remembering where the first kept character starts and where
    // the last kept one ends.
    const char* keepFrom = nullptr;
    const char* keepTo = nullptr;
    for (const char* at = begin; at < end; at = g_utf8_next_char(at)) {
        if (isSpaceOrNewline(g_utf8_get_char(at))) {
            continue;
        }
        if (keepFrom == nullptr) {
            keepFrom = at;
        }
        // keepTo moves past every kept character, so trailing blanks are left out; "  ab \n" keeps
        // from 'a' to just after 'b', giving "ab".
        keepTo = g_utf8_next_char(at);
    }
    if (keepFrom == nullptr) {
        return {};
    }
    return std::string(keepFrom, keepTo);
}

bool validActionText(std::string_view text) {
    return text.size() <= maxActionTextBytes && text.find('\0') == std::string_view::npos &&
           !trimmedActionText(text).empty();
}

}  // namespace tessary::store
