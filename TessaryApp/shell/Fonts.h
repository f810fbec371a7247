#pragma once

// The app's two monospaced faces, registered for this process so that every
// GTK widget can use them; the page loads its own copies.

#include <filesystem>

namespace tessary::shell {

// Adds Fonts/IBMPlexMono-Regular.ttf and Fonts/IBMPlexMono-Medium.ttf of the
// resources folder, in that order. A face that cannot be added is skipped.
void registerFonts(const std::filesystem::path& resources);

}  // namespace tessary::shell
