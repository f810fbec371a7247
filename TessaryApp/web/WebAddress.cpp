#include "web/WebAddress.h"

#include <glib.h>

#include <string>

namespace tessary::web {

namespace {

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool isIn(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// RFC 3986's unreserved characters and sub-delimiters: what a host name may
// hold.
bool isNameCharacter(char c) {
    return isLetterOrDigit(c) || isIn(c, "-._~!$&'()*+,;=");
}

bool isURICharacter(char c) {
    return isNameCharacter(c) || isIn(c, ":/?#[]@%");
}

// Every character one a URI may hold, every "%" a whole escape, and the text
// with its escapes decoded valid UTF-8 without a NUL.
bool hasSoundCharacters(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isURICharacter(c))
            return false;
        if (c != '%') {
            decoded += c;
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return false;
        decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    // With a length given, g_utf8_validate also refuses a NUL byte.
    return g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (g_ascii_tolower(text[i]) != prefix[i])
            return false;
    return true;
}

// The pieces of `text` between `separator`s, each handed to `piece` until it
// answers false.
template <typename Piece>
bool eachPiece(std::string_view text, char separator, Piece piece) {
    for (;;) {
        const auto end = text.find(separator);
        if (!piece(text.substr(0, end)))
            return false;
        if (end == std::string_view::npos)
            return true;
        text.remove_prefix(end + 1);
    }
}

// 0 to 255 in decimal, without leading zeros.
bool isDecimalOctet(std::string_view text) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0'))
        return false;
    int value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool isIPv4(std::string_view text) {
    int octets = 0;
    const bool each = eachPiece(text, '.', [&](std::string_view octet) {
        ++octets;
        return isDecimalOctet(octet);
    });
    return each && octets == 4;
}

// Colon-separated groups of 1 to 4 hexadecimal digits, the last of which may
// be an IPv4 address (two groups' worth) where `endsInIPv4` allows. Adds the
// number of groups to `groups`; an empty text has none.
bool countGroups(std::string_view text, bool endsInIPv4, int& groups) {
    if (text.empty())
        return true;
    return eachPiece(text, ':', [&](std::string_view group) {
        const bool last = group.end() == text.end();
        if (last && endsInIPv4 && group.find('.') != std::string_view::npos) {
            groups += 2;
            return isIPv4(group);
        }
        ++groups;
        if (group.empty() || group.size() > 4)
            return false;
        for (const char c : group)
            if (!isHexDigit(c))
                return false;
        return true;
    });
}

// An IPv6 address as RFC 3986 writes it: eight groups, or fewer around one
// "::" that stands for at least one.
bool isIPv6(std::string_view text) {
    const auto gap = text.find("::");
    int groups = 0;
    if (gap == std::string_view::npos)
        return countGroups(text, true, groups) && groups == 8;
    if (text.find("::", gap + 1) != std::string_view::npos)
        return false;
    return countGroups(text.substr(0, gap), false, groups) &&
           countGroups(text.substr(gap + 2), true, groups) && groups <= 7;
}

// Digits, none at all included; the value no greater than 65535.
bool isPort(std::string_view text) {
    long value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
        if (value > 65535)
            return false;
    }
    return true;
}

bool isAuthority(std::string_view authority) {
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        for (const char c : authority.substr(0, at))
            if (!isNameCharacter(c) && c != ':' && c != '%')
                return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !isIPv6(authority.substr(1, close - 1)))
            return false;
        const auto after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return false;
        port = after.empty() ? after : after.substr(1);
    } else {
        const auto colon = authority.find(':');
        const auto host = authority.substr(0, colon);
        if (host.empty())
            return false;
        for (const char c : host)
            if (!isNameCharacter(c))
                return false;
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
    }
    return isPort(port);
}

}  // namespace

bool isWebAddress(std::string_view text) {
    if (text.empty() || text.size() > maxWebAddressBytes || !hasSoundCharacters(text))
        return false;
    std::string_view rest;
    if (startsWithIgnoringCase(text, "http://"))
        rest = text.substr(7);
    else if (startsWithIgnoringCase(text, "https://"))
        rest = text.substr(8);
    else
        return false;
    return isAuthority(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace tessary::web
