#pragma once

// The tray item's icon: a bracket mark, followed by the number of things
// waiting on the user ("1" to "99", then "99+").
//
// The mark is 18 x 16 points; with a number it is as wide as the number
// needs plus 4 points of space, the number's top left at (22, 0), set in the
// app's medium monospaced face at 12 points. Each icon is drawn at 1x and 2x
// so hosts pick the size that fits their panel.
//
// Trays show these pixels as they are: nothing recolours them for the panel
// the way a template image is recoloured on the Mac. The mark is therefore
// drawn light with a dark edge around every stroke and glyph, which reads on
// dark panels (the light strokes) and on light panels (the dark edge) alike.
//
// One icon is made per count from 0 to 100 (every larger count shares the
// one for 100), on first use, and kept.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/TrayItem.h"

namespace tessary::shell {

class MenuBarMark {
  public:
    static constexpr int height = 16;
    static constexpr int plainWidth = 18;
    static constexpr std::size_t largestKey = 100;

    // Sets the number in the font file given (the bundle's IBM Plex Mono
    // Medium); without one, or when it cannot be read, in the desktop's
    // monospaced face.
    explicit MenuBarMark(std::optional<std::filesystem::path> labelFont);
    ~MenuBarMark();
    MenuBarMark(const MenuBarMark&) = delete;
    MenuBarMark& operator=(const MenuBarMark&) = delete;

    // The icon for `count` waiting items.
    [[nodiscard]] std::shared_ptr<const platform::TrayIcon> image(std::size_t count);

    // The number shown for `count`: none for 0, "99+" from 100 on.
    [[nodiscard]] static std::optional<std::string> label(std::size_t count);

    struct Font;

  private:
    [[nodiscard]] std::shared_ptr<const platform::TrayIcon> draw(std::size_t key) const;

    std::unique_ptr<Font> font_;
    std::array<std::shared_ptr<const platform::TrayIcon>, largestKey + 1> cache_;
};

}  // namespace tessary::shell
