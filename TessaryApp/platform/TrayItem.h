#pragma once

// The app's item in the desktop's tray (the status area of a panel): an icon,
// a label that tooltips and screen readers use, and a menu that is asked for
// its entries each time it is about to open.
//
// An item may exist without being seen: no tray host may be running, or the
// desktop may refuse it. `shown()` says whether a tray host really shows it,
// and the setup's `shownChanged` is told whenever that changes, so that the
// app never hides its other way back to the window while the tray item is
// missing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::platform {

// One size of the icon: ARGB32 pixels, not premultiplied, each pixel's four
// bytes in the order alpha, red, green, blue (network byte order), row after
// row without padding.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;

    bool operator==(const TrayPixmap&) const = default;
};

// The icon at every size it was drawn at, smallest first.
struct TrayIcon {
    std::vector<TrayPixmap> pixmaps;
};

// A key that chooses a menu entry while the menu is open: modifiers by their
// desktop names ("Control", "Alt", "Shift", "Super") and the key's name.
struct TrayShortcut {
    std::vector<std::string> modifiers;
    std::string key;

    bool operator==(const TrayShortcut&) const = default;
};

struct TrayMenuEntry {
    enum class Kind { item, separator };

    // How the label is written: exactly as shown, or with an underscore
    // before the letter that chooses the entry while the menu is open (its
    // access key), as GTK writes mnemonics. Text that comes from outside,
    // such as an item's title, is always written as shown.
    enum class Marks { none, accessKey };

    Kind kind = Kind::item;
    std::string label;
    bool enabled = true;
    std::optional<TrayShortcut> shortcut;
    // Runs when the user chooses the entry; absent for entries without an
    // action (a header, a separator).
    std::function<void()> chosen;
    Marks marks = Marks::none;

    [[nodiscard]] static TrayMenuEntry separator() {
        return {Kind::separator, {}, true, {}, {}, Marks::none};
    }
};

struct TrayItemSetup {
    // A stable name for the app, the same in every run.
    std::string id;
    // The entries of the menu, asked for each time the menu is about to open.
    std::function<std::vector<TrayMenuEntry>()> menu;
    // Told when a tray host starts or stops showing the item.
    std::function<void(bool shown)> shownChanged;
};

class TrayItem {
  public:
    virtual ~TrayItem() = default;

    // The icon; an icon equal by identity to the current one changes nothing.
    virtual void setIcon(std::shared_ptr<const TrayIcon> icon) = 0;
    // The item's title and tooltip, which screen readers read.
    virtual void setLabel(const std::string& label) = 0;
    // Whether a tray host shows the item now.
    [[nodiscard]] virtual bool shown() const = 0;
};

// Makes an item that shows itself at once; dropping it removes it from the
// tray.
using TrayItemFactory = std::function<std::unique_ptr<TrayItem>(TrayItemSetup)>;

}  // namespace tessary::platform
