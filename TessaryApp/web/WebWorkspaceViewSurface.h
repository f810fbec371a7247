#pragma once

// The colour behind the page and the window: white in the light look, a dark
// grey (20, 20, 20) in the dark one, so no flash of another colour shows while
// the page loads or when it is replaced by a failure message.

#include <cstdint>

namespace tessary::web {

enum class SurfaceTone { light, dark };

struct SurfaceColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

[[nodiscard]] constexpr SurfaceColor surfaceColor(SurfaceTone tone) {
    return tone == SurfaceTone::dark ? SurfaceColor{20, 20, 20} : SurfaceColor{255, 255, 255};
}

}  // namespace tessary::web
