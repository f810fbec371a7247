// The own-document test: is an address the workspace page the app loaded?
// The app serves the page under its own scheme; a page loaded from a file
// (as tests of the rules do) is compared by its resolved path.

#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "core/ParsedURL.h"
#include "web/WebFolderSchemeHandler.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

namespace {

// More links than this in one path is taken as a loop, as the kernel does.
constexpr int maxLinkHops = 40;

void pushComponents(std::vector<std::string>& pending, const std::string& path) {
    // Pushed in reverse so that the first component is taken first.
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        if (stop > start)
            components.push_back(path.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    pending.insert(pending.end(), components.rbegin(), components.rend());
}

// The absolute path with every symbolic link that exists resolved and "."
// and ".." removed, component by component as the kernel walks it; the part
// of the path that does not exist is kept as written.
std::string resolvedPath(const std::string& path) {
    std::vector<std::string> pending;
    pushComponents(pending, path);
    std::string resolved;
    int hops = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.back());
        pending.pop_back();
        if (component == ".")
            continue;
        if (component == "..") {
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        const std::string candidate = resolved + "/" + component;
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size() ||
            ++hops > maxLinkHops) {
            resolved = candidate;
            continue;
        }
        const std::string link(target.data(), static_cast<std::size_t>(length));
        if (link.starts_with('/'))
            resolved.clear();
        pushComponents(pending, link);
    }
    return resolved.empty() ? "/" : resolved;
}

// The resolved path of a local file address, or nothing for anything else.
std::optional<std::string> localPath(const std::string& url) {
    const auto parsed = core::ParsedURL::parse(url);
    if (!parsed || parsed->scheme != "file" || parsed->query)
        return std::nullopt;
    if (parsed->host && !parsed->host->empty())
        return std::nullopt;
    // A relative file path names no particular file, so it is never the page.
    if (!parsed->path.starts_with('/'))
        return std::nullopt;
    return resolvedPath(parsed->path);
}

// The path of an address of the app's own page scheme, as its handler reads
// it (decoded, "." and ".." removed), or nothing for anything else.
std::optional<std::string> appPath(const std::string& url) {
    const auto parsed = core::ParsedURL::parse(url);
    if (!parsed || parsed->scheme != WebFolderSchemeHandler::scheme || parsed->query ||
        parsed->host != WebFolderSchemeHandler::host)
        return std::nullopt;
    return parsed->path;
}

}  // namespace

bool WebWorkspaceIntent::isOwnDocument(const std::optional<std::string>& url,
                                       const std::optional<std::string>& indexURL) {
    if (!url || !indexURL)
        return false;
    // The page served under the app's own scheme is that scheme's address
    // and nothing else; a file address is never it.
    if (const auto indexPath = appPath(*indexURL)) {
        const auto path = appPath(*url);
        return path && *path == *indexPath;
    }
    const auto path = localPath(*url);
    if (!path)
        return false;
    const auto indexPath = localPath(*indexURL);
    return indexPath && *path == *indexPath;
}

}  // namespace tessary::web
