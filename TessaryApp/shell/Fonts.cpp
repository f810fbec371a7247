#include "shell/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>

namespace tessary::shell {

void registerFonts(const std::filesystem::path& resources) {
    constexpr std::array faces{"IBMPlexMono-Regular", "IBMPlexMono-Medium"};
    for (const char* face : faces) {
        const auto file = resources / "Fonts" / (std::string(face) + ".ttf");
        // A missing or unreadable face only means the fallback font shows.
        (void)FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
}

}  // namespace tessary::shell
