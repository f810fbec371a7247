/*
 * Turns text into a fixed 64-bit hash and derives from it a 16-digit hexadecimal string, a
 * 12-digit project key (the string's first 12 digits) and a UUID-shaped id.
 */
#include "Hash.h"

#include <cstdio>

namespace tessary::engine {

std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string stableHashText(std::string_view text) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(stableHash(text)));
    return digits;
}

std::string projectKey(std::string_view root) {
    return stableHashText(root).substr(0, 12);
}

std::string stableUUID(std::string_view text) {
    // Two hashes, of the text and of the text with a fixed suffix, give 32 digits; the layout then
    // replaces the 13th and 17th digits with "4" and "8".
    const std::string hex = stableHashText(text) + stableHashText(std::string(text) +
                                                                  "\x1f"
                                                                  "uuid");
    // Version 4 and variant bits keep the result a well-formed UUID.
    std::string uuid = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-" +
                       "8" + hex.substr(17, 3) + "-" + hex.substr(20, 12);
    return uuid;
}

}  // namespace tessary::engine
