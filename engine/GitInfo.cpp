/*
 * Reads the branch, the origin's slug and its web address straight from a working tree's
 * repository files. readGitInfo finds the repository folder with gitDirectory, takes the branch
 * from its HEAD, follows "commondir" to a worktree's shared folder and parses that folder's config
 * with originFromConfig; splitRemote then feeds both slugFromRemote and webURLFromRemote. A
 * missing or unreadable file only leaves its field empty.
 */
#include "GitInfo.h"

#include <sstream>

#include "Files.h"

namespace tessary::engine {

namespace {

// Strips spaces, tabs, carriage returns and line feeds from both ends; text made only of these
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The repository folder of a working tree: ".git" itself, or the folder a
// ".git" file points at (worktrees and submodules keep one).
std::optional<fs::path> gitDirectory(const fs::path& folder) {
    const fs::path dotGit = folder / ".git";
    std::error_code error;
    if (fs::is_directory(dotGit, error))
        return dotGit;
    if (!fs::is_regular_file(dotGit, error))
        return std::nullopt;
    const auto content = readFile(dotGit);
    if (!content)
        return std::nullopt;
    const std::string_view text = trimmed(*content);
    constexpr std::string_view prefix = "gitdir:";
    if (!text.starts_with(prefix))
        return std::nullopt;
    fs::path target(std::string(trimmed(text.substr(prefix.size()))));
    // A relative gitdir is taken from the working tree folder, not from the current directory.
    if (target.is_relative())
        target = folder / target;
    return target;
}

// The host and repository path of a remote address, without user name,
// password, port, trailing "/" or ".git".
struct Remote {
    std::string_view host;
    std::string_view path;
};

std::optional<Remote> splitRemote(std::string_view url) {
    std::string_view text = trimmed(url);
    std::string_view authority;
    std::string_view path;
    if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
        text = text.substr(scheme + 3);
        const auto slash = text.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        authority = text.substr(0, slash);
        path = text.substr(slash + 1);
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        authority = text.substr(0, colon);
        path = text.substr(colon + 1);
    } else {
        return std::nullopt;
    }
    // A password must never be shown, and a port does not belong in a page address.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    authority = authority.substr(0, authority.find(':'));
    while (path.starts_with('/'))
        path.remove_prefix(1);
    while (path.ends_with('/'))
        path.remove_suffix(1);
    if (path.ends_with(".git"))
        path.remove_suffix(4);
    return Remote{authority, path};
}

}  // namespace

// "ref: refs/heads/main" gives "main"; a detached HEAD of lower-case hexadecimal gives its first
// seven digits. A ref outside refs/heads, an empty branch name or upper-case digits give nothing.
std::optional<std::string> branchFromHead(std::string_view head) {
    const std::string_view text = trimmed(head);
    constexpr std::string_view prefix = "ref: refs/heads/";
    if (text.starts_with(prefix) && text.size() > prefix.size())
        return std::string(text.substr(prefix.size()));
    const bool isCommit =
        text.size() >= 7 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (isCommit)
        return std::string(text.substr(0, 7));
    return std::nullopt;
}

std::optional<std::string> slugFromRemote(std::string_view url) {
    const auto remote = splitRemote(url);
    if (!remote)
        return std::nullopt;
    const auto path = remote->path;
    // The path needs a slash that is neither first nor last, and the slug is its last two
    // components: for "group/sub/name" last is 9 and ownerStart 5, giving "sub/name"; with no
    // earlier slash the whole path is kept.
    const auto last = path.rfind('/');
    if (last == std::string_view::npos || last == 0 || last + 1 == path.size())
        return std::nullopt;
    const auto ownerStart = path.rfind('/', last - 1);
    return std::string(path.substr(ownerStart == std::string_view::npos ? 0 : ownerStart + 1));
}

std::optional<std::string> webURLFromRemote(std::string_view url) {
    const auto remote = splitRemote(url);
    if (!remote || remote->host.empty() || !slugFromRemote(url))
        return std::nullopt;
    return "https://" + std::string(remote->host) + "/" + std::string(remote->path);
}

std::optional<std::string> originFromConfig(std::string_view config) {
    std::istringstream lines{std::string(config)};
    std::string line;
    bool inOrigin = false;
    while (std::getline(lines, line)) {
        const std::string_view text = trimmed(line);
        if (text.starts_with('[')) {
            // Only the exact header [remote "origin"] opens the section; any other header closes
            // it.
            inOrigin = text == "[remote \"origin\"]";
            continue;
        }
        if (!inOrigin || !text.starts_with("url"))
            continue;
        const auto equals = text.find('=');
        // Only "url" itself counts as the key: anything but spaces between it and "=" (as in
        // "urlx") skips the line. The first match wins, and its value is returned trimmed but
        // otherwise as written.
        if (equals == std::string_view::npos || trimmed(text.substr(3, equals - 3)) != "")
            continue;
        return std::string(trimmed(text.substr(equals + 1)));
    }
    return std::nullopt;
}

GitInfo readGitInfo(const fs::path& folder) {
    GitInfo info;
    const auto directory = gitDirectory(folder);
    if (!directory)
        return info;
    if (const auto head = readFile(*directory / "HEAD"))
        info.branch = branchFromHead(*head);
    // A worktree's own folder names the shared one in "commondir"; config lives there.
    fs::path common = *directory;
    // A relative commondir is taken from the worktree's own repository folder; the branch still
    // comes from that folder's HEAD.
    if (const auto commonDir = readFile(*directory / "commondir")) {
        fs::path target(std::string(trimmed(*commonDir)));
        common = target.is_relative() ? *directory / target : target;
    }
    if (const auto config = readFile(common / "config"))
        if (const auto origin = originFromConfig(*config)) {
            info.slug = slugFromRemote(*origin);
            info.webURL = webURLFromRemote(*origin);
        }
    return info;
}

}  // namespace tessary::engine
