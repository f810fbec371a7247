#pragma once

// The menu entry a portable bundle adds for the current user, by the XDG
// rules: a desktop file in $XDG_DATA_HOME/applications that starts this
// bundle's program, and the app's icons in the user's hicolor theme
// ($XDG_DATA_HOME/icons/hicolor), which the window and the login item's entry
// name as well. Each file is written durably, the icons before the entry so
// the menu never lists an entry whose icon is missing; removing takes away
// exactly those three files (the entry first) and leaves the folders, which
// other apps share.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MenuEntryService.h"

namespace tessary::platform {

class UserMenuEntry final : public MenuEntryService {
  public:
    static constexpr std::string_view applicationID = "app.tessary.Tessary";

    // An entry under `dataHome` for the bundle folder `bundle` (the folder
    // that holds tessary-desktop).
    UserMenuEntry(std::filesystem::path dataHome, std::filesystem::path bundle);

    // The entry in $XDG_DATA_HOME (~/.local/share) for `bundle`.
    [[nodiscard]] static UserMenuEntry forCurrentUser(const std::filesystem::path& bundle);

    // Whether `bundle` is an installed app: the bundle folder of an install
    // under a prefix (<prefix>/lib/tessary), whose desktop entry the install
    // laid out in <prefix>/share/applications.
    [[nodiscard]] static bool isInstalledBundle(const std::filesystem::path& bundle);

    // unavailable for an installed bundle; on while the entry is there and
    // starts this bundle's program; off otherwise (an entry left by a copy
    // of the bundle that was moved counts as off, and adding replaces it).
    [[nodiscard]] MenuEntry status() const override;
    [[nodiscard]] Status add() override;
    [[nodiscard]] Status remove() override;

    [[nodiscard]] std::filesystem::path entryFile() const;
    // The icon files, the full-colour one first.
    [[nodiscard]] std::vector<std::filesystem::path> iconFiles() const;
    // The desktop file's text.
    [[nodiscard]] std::string entryText() const;

  private:
    [[nodiscard]] std::string program() const;

    std::filesystem::path dataHome_;
    std::filesystem::path bundle_;
};

}  // namespace tessary::platform
