/*
 * Finds the bundle folder as the parent of the /proc/self/exe link, or the working directory when
 * that link cannot be read, and offers its Resources subfolder only when that is a directory.
 */
#include "shell/BundleLocation.h"

namespace tessary::shell {

BundleLocation BundleLocation::current() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {std::filesystem::current_path(error)};
    return {executable.parent_path()};
}

std::optional<std::filesystem::path> BundleLocation::resources() const {
    auto folder = directory / "Resources";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    return folder;
}

}  // namespace tessary::shell
