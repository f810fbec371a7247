#include "DeepLink.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tessary::engine {

namespace {

// The app counts a link's texts in UTF-16 code units, as the agent apps do.
constexpr std::size_t maximumFolderUnits = 1024;
constexpr std::size_t maximumPromptUnits = 8000;

bool unreserved(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9'))
        return true;
    return std::string_view("-_.!~*'()").find(static_cast<char>(byte)) != std::string_view::npos;
}

// The Unicode scalars of the text, or nothing when it is not UTF-8. A NUL is
// a valid scalar here (GLib's check would stop at it); the rules refuse it
// as a control character.
std::optional<std::vector<gunichar>> scalarsOf(std::string_view text) {
    std::vector<gunichar> scalars;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\0') {
            scalars.push_back(0);
            ++at;
            continue;
        }
        const auto end = std::min(text.find('\0', at), text.size());
        const char* begin = text.data() + at;
        if (!g_utf8_validate_len(begin, end - at, nullptr))
            return std::nullopt;
        for (const char* c = begin; c < text.data() + end; c = g_utf8_next_char(c))
            scalars.push_back(g_utf8_get_char(c));
        at = end;
    }
    return scalars;
}

std::size_t utf16Units(const std::vector<gunichar>& scalars) {
    std::size_t units = 0;
    for (const gunichar c : scalars)
        units += c > 0xFFFF ? 2 : 1;
    return units;
}

// Characters that are invisible or break a line: an agent app would show
// the folder or the prompt other than the user sees it here.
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

std::string encodeURIComponent(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const unsigned char byte : text) {
        if (unreserved(byte)) {
            encoded.push_back(static_cast<char>(byte));
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", byte);
        encoded += escape;
    }
    return encoded;
}

bool isLinkFolder(std::string_view folder) {
    const auto scalars = scalarsOf(folder);
    if (!scalars || !folder.starts_with('/'))
        return false;
    const std::size_t units = utf16Units(*scalars);
    if (units <= 1 || units > maximumFolderUnits)
        return false;
    if (std::any_of(scalars->begin(), scalars->end(), isInvisibleOrBreaking))
        return false;
    std::size_t start = 1;
    while (start <= folder.size()) {
        const auto end = std::min(folder.find('/', start), folder.size());
        const auto part = folder.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool isLinkPrompt(std::string_view prompt) {
    const auto scalars = scalarsOf(prompt);
    if (!scalars || utf16Units(*scalars) > maximumPromptUnits)
        return false;
    bool hasText = false;
    for (const gunichar c : *scalars) {
        if (c != '\t' && c != '\n' && isInvisibleOrBreaking(c))
            return false;
        // What is left of white space and line breaks once the characters
        // above are refused is what g_unichar_isspace knows.
        hasText = hasText || !g_unichar_isspace(c);
    }
    return hasText;
}

std::optional<std::string> claudeNewThreadLink(std::string_view folder, std::string_view prompt) {
    if (!isLinkFolder(folder) || !isLinkPrompt(prompt))
        return std::nullopt;
    return "claude://code/new?folder=" + encodeURIComponent(folder) +
           "&q=" + encodeURIComponent(prompt);
}

std::string codexThreadLink(std::string_view uuid) {
    return "codex://threads/" + std::string(uuid);
}

}  // namespace tessary::engine
