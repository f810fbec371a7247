#pragma once

// The app's light or dark look through GTK's prefer-dark setting. "system"
// follows the desktop's colour scheme (the settings portal) and, where the
// desktop states no preference, leaves the setting as the toolkit found it.

#include <gtkmm/settings.h>
#include <sigc++/sigc++.h>

#include <optional>

#include "platform/AppearanceService.h"
#include "platform/ColorSchemeSource.h"

namespace tessary::platform {

// What the prefer-dark setting should be: nothing means the toolkit's own
// value.
[[nodiscard]] constexpr std::optional<bool> prefersDark(Appearance appearance, ColorScheme scheme) {
    switch (appearance) {
        case Appearance::light:
            return false;
        case Appearance::dark:
            return true;
        case Appearance::system:
            break;
    }
    switch (scheme) {
        case ColorScheme::preferDark:
            return true;
        case ColorScheme::preferLight:
            return false;
        case ColorScheme::noPreference:
            break;
    }
    return std::nullopt;
}

class GtkAppearance final : public AppearanceService {
  public:
    // Follows `scheme` for as long as this exists; the source must outlive it.
    explicit GtkAppearance(ColorSchemeSource& scheme);
    ~GtkAppearance() override;
    GtkAppearance(const GtkAppearance&) = delete;
    GtkAppearance& operator=(const GtkAppearance&) = delete;

    void apply(Appearance appearance) override;

    // Whether the app looks dark now, whoever set it.
    [[nodiscard]] bool isDark() const;
    // Fires after the look may have changed between light and dark.
    [[nodiscard]] sigc::signal<void()>& toneChanged() { return toneChanged_; }

  private:
    void update();

    ColorSchemeSource& scheme_;
    Glib::RefPtr<Gtk::Settings> settings_;
    bool toolkitPrefersDark_ = false;
    Appearance appearance_ = Appearance::system;
    sigc::signal<void()> toneChanged_;
    sigc::connection watched_;
};

}  // namespace tessary::platform
