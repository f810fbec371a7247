#include "GitInfo.h"

#include <sstream>

#include "Files.h"

namespace tessary::engine {

namespace {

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
    if (target.is_relative())
        target = folder / target;
    return target;
}

}  // namespace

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
    std::string_view path = trimmed(url);
    if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path = path.substr(scheme + 3);
        const auto slash = path.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        path = path.substr(slash + 1);
    } else if (const auto colon = path.find(':'); colon != std::string_view::npos) {
        path = path.substr(colon + 1);
    } else {
        return std::nullopt;
    }
    while (path.ends_with('/'))
        path.remove_suffix(1);
    if (path.ends_with(".git"))
        path.remove_suffix(4);
    const auto last = path.rfind('/');
    if (last == std::string_view::npos || last == 0)
        return std::nullopt;
    const auto ownerStart = path.rfind('/', last - 1);
    const auto slug = path.substr(ownerStart == std::string_view::npos ? 0 : ownerStart + 1);
    if (slug.find('/') == 0 || slug.ends_with('/'))
        return std::nullopt;
    return std::string(slug);
}

std::optional<std::string> webURLFromRemote(std::string_view url) {
    const auto slug = slugFromRemote(url);
    if (!slug)
        return std::nullopt;
    std::string_view rest = trimmed(url);
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest = rest.substr(scheme + 3);
        rest = rest.substr(0, rest.find('/'));
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    // Drop "user:password@" and ":port": neither belongs in a page address,
    // and a password must never be shown.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    rest = rest.substr(0, rest.find(':'));
    if (rest.empty())
        return std::nullopt;
    return "https://" + std::string(rest) + "/" + *slug;
}

std::optional<std::string> originFromConfig(std::string_view config) {
    std::istringstream lines{std::string(config)};
    std::string line;
    bool inOrigin = false;
    while (std::getline(lines, line)) {
        const std::string_view text = trimmed(line);
        if (text.starts_with('[')) {
            inOrigin = text == "[remote \"origin\"]";
            continue;
        }
        if (!inOrigin || !text.starts_with("url"))
            continue;
        const auto equals = text.find('=');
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
