#pragma once

#include <filesystem>
#include <string_view>

namespace tessary::engine::demo {

// Where the demo keeps a project's generated files under TESSARY_HOME. The
// folder is named by the project's key, never by anything a workspace says,
// so no item can steer a write elsewhere.
[[nodiscard]] inline std::filesystem::path generalFolder(const std::filesystem::path& home,
                                                         std::string_view projectKey,
                                                         std::string_view general) {
    return home / "projects" / projectKey / "generals" / general;
}

[[nodiscard]] inline std::filesystem::path playbookFile(const std::filesystem::path& home,
                                                        std::string_view pattern) {
    return home / "playbooks" / (std::string(pattern) + ".md");
}

}  // namespace tessary::engine::demo
