#pragma once

// Launch at login through an XDG autostart entry: the desktop starts every
// program that has a desktop file in the user's autostart folder, unless the
// file says Hidden=true or (GNOME's own switch, which its settings write)
// X-GNOME-Autostart-enabled=false. The app's file is named after its
// application id and runs the app's own executable. The entry counts as on
// only while it would start this very program: one left behind by a bundle
// that has moved since starts nothing, or another copy.

#include <filesystem>
#include <string>

#include "platform/LoginItemService.h"

namespace tessary::platform {

class AutostartEntry final : public LoginItemService {
  public:
    static constexpr const char* fileName = "app.tessary.Tessary.desktop";

    // An entry in `autostartFolder` that starts `executable`.
    AutostartEntry(std::filesystem::path autostartFolder, std::string executable);

    // The entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart) for the
    // running executable.
    [[nodiscard]] static AutostartEntry forCurrentUser();

    [[nodiscard]] LoginItem status() const override;
    [[nodiscard]] Status registerItem() override;
    [[nodiscard]] Status unregisterItem() override;

    [[nodiscard]] std::filesystem::path file() const { return folder_ / fileName; }

  private:
    // Whether the program an entry names is this app's own executable file.
    [[nodiscard]] bool startsThisProgram(const std::string& program) const;

    std::filesystem::path folder_;
    std::string executable_;
};

}  // namespace tessary::platform
