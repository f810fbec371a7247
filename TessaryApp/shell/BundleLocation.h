#pragma once

// Where the app's bundle is: the folder that holds the running executable
// (build/Tessary/ in the build tree, <prefix>/lib/tessary once installed),
// with the engine, the page and the fonts in its Resources folder.

#include <filesystem>
#include <optional>

namespace tessary::shell {

struct BundleLocation {
    std::filesystem::path directory;

    // The folder of /proc/self/exe.
    [[nodiscard]] static BundleLocation current();

    // <directory>/Resources, when it is a folder.
    [[nodiscard]] std::optional<std::filesystem::path> resources() const;
};

}  // namespace tessary::shell
