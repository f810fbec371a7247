#pragma once

// The app's two monospaced faces, registered for this process so that every
// GTK widget can use them. The bundle holds each face once, beside the page
// that loads it (Resources/Web/fonts/): the page may read nothing outside its
// own folder, so the app takes the same files from there.

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary::shell {

inline constexpr std::string_view regularFace = "IBMPlexMono-Regular";
inline constexpr std::string_view mediumFace = "IBMPlexMono-Medium";

// The file of `face` ("IBMPlexMono-Medium") in the resources folder. Inline,
// so that the tray's tests, which link no GTK, find the face as the app does.
[[nodiscard]] inline std::filesystem::path bundledFace(const std::filesystem::path& resources,
                                                       std::string_view face) {
    return resources / "Web" / "fonts" / (std::string(face) + ".ttf");
}

// Adds the regular and the medium face of the resources folder, in that
// order. A face that cannot be added is skipped.
void registerFonts(const std::filesystem::path& resources);

}  // namespace tessary::shell
