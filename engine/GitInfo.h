#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::engine {

struct GitInfo {
    std::optional<std::string> branch;  // the branch name, or a short commit when detached
    std::optional<std::string> slug;    // "owner/name" from the origin remote, when it has one
    std::optional<std::string> webURL;  // https address of the origin's host and slug
};

// Reads the folder's repository files directly (HEAD and config), so no git
// program is needed. A folder that is not a repository gives an empty GitInfo.
[[nodiscard]] GitInfo readGitInfo(const std::filesystem::path& folder);

// The branch named by the content of a HEAD file.
[[nodiscard]] std::optional<std::string> branchFromHead(std::string_view head);

// "owner/name" from a remote address in the usual forms
// (https://host/owner/name.git, git@host:owner/name.git, ssh://git@host/owner/name).
[[nodiscard]] std::optional<std::string> slugFromRemote(std::string_view url);

// The https page of a remote ("https://host/group/name"), without any user
// name, password or port the address may carry.
[[nodiscard]] std::optional<std::string> webURLFromRemote(std::string_view url);

// The origin remote's address in the content of a repository's config file.
[[nodiscard]] std::optional<std::string> originFromConfig(std::string_view config);

}  // namespace tessary::engine
