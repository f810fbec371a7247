#include "shell/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <string>

namespace tessary::shell {

void registerFonts(const std::filesystem::path& resources) {
    for (const auto face : std::array{regularFace, mediumFace}) {
        const auto file = bundledFace(resources, face);
        // A missing or unreadable face only means the fallback font shows.
        (void)FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
}

}  // namespace tessary::shell
