#include "DeepLink.h"

#include <cstdio>

namespace tessary::engine {

namespace {

bool unreserved(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9'))
        return true;
    return std::string_view("-_.!~*'()").find(static_cast<char>(byte)) != std::string_view::npos;
}

bool linkFolder(std::string_view folder) {
    if (folder.size() <= 1 || folder.size() > 1024 || !folder.starts_with('/'))
        return false;
    for (const unsigned char byte : folder)
        if (byte < 0x20 || byte == 0x7f)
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

std::optional<std::string> claudeNewThreadLink(std::string_view folder, std::string_view prompt) {
    if (!linkFolder(folder))
        return std::nullopt;
    return "claude://code/new?folder=" + encodeURIComponent(folder) +
           "&q=" + encodeURIComponent(prompt);
}

std::string codexThreadLink(std::string_view uuid) {
    return "codex://threads/" + std::string(uuid);
}

}  // namespace tessary::engine
