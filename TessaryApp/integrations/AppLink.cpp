/*
 * Sorts a link into web, agent or unsupported. Web links are recognised with GLib's URI parser.
 * Agent links must be a thread prefix followed by exactly a lower-case UUID, or a new-thread shape
 * with exactly two query pieces, folder first and prompt second. Each query value is
 * percent-decoded and accepted only when re-encoding it reproduces the raw text byte for byte, so
 * each value has one accepted spelling. Folder and prompt length limits count UTF-16 code units
 * derived from the decoded Unicode scalars.
 */
#include "integrations/AppLink.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tessary::integrations {

namespace {

constexpr std::string_view codexThreadPrefix = "codex://threads/";
constexpr std::string_view claudeResumePrefix = "claude://resume?session=";
constexpr std::size_t uuidLength = 36;
constexpr std::size_t maximumFolderUnits = 1024;
constexpr std::size_t maximumPromptUnits = 8000;

// True when the link parses as an absolute RFC 3986 URI whose scheme is http
// or https in any letter case.
bool isWebLink(std::string_view link) {
    // An embedded NUL would cut the C string handed to g_uri_parse, so such a link is refused
    // instead of being judged on its prefix.
    if (link.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::string text(link);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) {
        return false;
    }
    // Lower-casing first lets "HTTPS" and "Http" match.
    gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    const bool web = g_strcmp0(scheme, "https") == 0 || g_strcmp0(scheme, "http") == 0;
    g_free(scheme);
    g_uri_unref(uri);
    return web;
}

// Valid UTF-8, where a NUL byte counts as the valid character it is
// (g_utf8_validate stops at one).
bool isUTF8(std::string_view text) {
    std::size_t start = 0;
    // The `<=` also validates the piece after the last NUL: for "a\0b" it checks "a", then "b",
    // then stops at start 4; empty text checks one empty piece.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        if (!g_utf8_validate(text.data() + start, static_cast<gssize>(end - start), nullptr)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The Unicode scalars of valid UTF-8 text.
std::vector<gunichar> scalarsOf(std::string_view text) {
    std::vector<gunichar> scalars;
    // Bytes are read without checks, so callers must pass text that already passed isUTF8.
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (text[offset] == '\0') {
            scalars.push_back(0);
            ++offset;
            continue;
        }
        const char* at = text.data() + offset;
        scalars.push_back(g_utf8_get_char(at));
        offset += static_cast<std::size_t>(g_utf8_next_char(at) - at);
    }
    return scalars;
}

std::size_t utf16Length(const std::vector<gunichar>& scalars) {
    std::size_t units = 0;
    for (const gunichar c : scalars) {
        // A scalar above U+FFFF takes a surrogate pair, so U+1F600 counts 2 units and U+00E9
        // counts 1.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

// Control, format, line separator and paragraph separator characters.
bool isInvisibleOrBreaking(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<AppLink> AppLink::classify(std::string_view link) {
    if (isWebLink(link)) {
        return AppLink{Kind::web, {}};
    }
    if (!isThreadLink(link) && !isNewThreadLink(link)) {
        return std::nullopt;
    }
    // Both checks have already matched a full prefix, so the scheme alone tells the two apps
    // apart.
    return AppLink{Kind::agent, link.starts_with("codex:") ? "the Codex app" : "the Claude app"};
}

bool AppLink::isThreadLink(std::string_view link) {
    for (const auto prefix : {codexThreadPrefix, claudeResumePrefix}) {
        if (link.starts_with(prefix)) {
            // The first matching prefix decides, and everything after it must be the UUID, so any
            // trailing query or fragment is refused.
            return isUUID(link.substr(prefix.size()));
        }
    }
    return false;
}

bool AppLink::isNewThreadLink(std::string_view link) {
    for (const auto& shape : newThreadShapes) {
        if (!link.starts_with(shape.base)) {
            continue;
        }
        const std::string_view query = link.substr(shape.base.size());
        // Exactly one '&': "path=a&prompt=b" splits, while no '&' or a second one fails; a '&'
        // inside a value must appear as "%26" to be canonical.
        const std::size_t split = query.find('&');
        if (split == std::string_view::npos ||
            query.find('&', split + 1) != std::string_view::npos) {
            return false;
        }
        const auto folder = decoded(query.substr(0, split), shape.folder);
        const auto prompt = decoded(query.substr(split + 1), shape.prompt);
        return folder && prompt && isLinkFolder(*folder) && isLinkPrompt(*prompt);
    }
    return false;
}

bool AppLink::isUUID(std::string_view text) {
    if (text.size() != uuidLength) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Hyphen positions give the 8-4-4-4-12 grouping; upper-case hexadecimal is refused.
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        const bool ok =
            hyphenPosition ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool AppLink::isLinkFolder(std::string_view folder) {
    if (!isUTF8(folder)) {
        return false;
    }
    const auto scalars = scalarsOf(folder);
    const std::size_t units = utf16Length(scalars);
    // Rejects an empty folder and "/" alone, so at least one character must follow the leading
    // slash.
    if (units <= 1 || units > maximumFolderUnits || !folder.starts_with('/')) {
        return false;
    }
    for (const gunichar c : scalars) {
        if (isInvisibleOrBreaking(c)) {
            return false;
        }
    }
    // "/a/b" yields components "a" and "b"; "/a//b", "/a/", "/a/./b" and "/a/../b" each fail on an
    // empty or dot component.
    std::string_view rest = folder.substr(1);
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(slash + 1);
    }
}

bool AppLink::isLinkPrompt(std::string_view prompt) {
    if (!isUTF8(prompt)) {
        return false;
    }
    const auto scalars = scalarsOf(prompt);
    if (utf16Length(scalars) > maximumPromptUnits) {
        return false;
    }
    bool hasText = false;
    for (const gunichar c : scalars) {
        // Tab and newline are the only control characters a prompt may carry.
        if (c != '\t' && c != '\n' && isInvisibleOrBreaking(c)) {
            return false;
        }
        // White space and line breaks are what trimming removes; every other
        // line-break character is refused above.
        hasText = hasText || !g_unichar_isspace(c);
    }
    // An empty prompt, or one of only white space, is refused.
    return hasText;
}

std::optional<std::string> AppLink::decoded(std::string_view piece, std::string_view key) {
    // substr(0, 1) stays in range when the piece is just the key, so "path" or "pathx=1" yield
    // nothing.
    if (!piece.starts_with(key) || piece.substr(key.size()).substr(0, 1) != "=") {
        return std::nullopt;
    }
    const std::string_view raw = piece.substr(key.size() + 1);
    // A malformed escape makes this return null, which refuses the piece.
    GBytes* bytes =
        g_uri_unescape_bytes(raw.data(), static_cast<gssize>(raw.size()), nullptr, nullptr);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string value(data == nullptr ? "" : std::string(data, size));
    g_bytes_unref(bytes);
    // "a%20b" decodes to "a b" and re-encodes to "a%20b", so it passes; "a+b" re-encodes to
    // "a%2Bb" and "%2f" to "%2F", so both fail.
    if (!isUTF8(value) || encodeURIComponent(value) != raw) {
        return std::nullopt;
    }
    return value;
}

std::string AppLink::encodeURIComponent(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (unreserved.find(c) != std::string_view::npos) {
            encoded += c;
            continue;
        }
        char escape[4];
        // Four bytes fit "%", two hex digits and the terminating NUL; the unsigned char cast turns
        // byte 0xC3 into "%C3" rather than a sign-extended value.
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        encoded += escape;
    }
    return encoded;
}

}  // namespace tessary::integrations
