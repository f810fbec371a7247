/*
 * Drives GTK's prefer-dark setting from the chosen appearance and the desktop colour scheme. The
 * constructor records the toolkit's starting value, relays every change of that setting as
 * toneChanged, and has the scheme source call update on each scheme change; the destructor undoes
 * both hooks.
 */
#include "platform/gtk/GtkAppearance.h"

#include <glibmm/ustring.h>

namespace tessary::platform {

GtkAppearance::GtkAppearance(ColorSchemeSource& scheme)
    : scheme_(scheme), settings_(Gtk::Settings::get_default()) {
    if (settings_) {
        // Kept so "system" with no desktop preference falls back to this starting value rather
        // than to light.
        toolkitPrefersDark_ = settings_->property_gtk_application_prefer_dark_theme().get_value();
        watched_ = settings_->property_gtk_application_prefer_dark_theme().signal_changed().connect(
            [this] { toneChanged_.emit(); });
    }
    scheme_.setChangeHandler([this](ColorScheme) { update(); });
}

GtkAppearance::~GtkAppearance() {
    scheme_.setChangeHandler({});
    watched_.disconnect();
}

void GtkAppearance::apply(Appearance appearance) {
    appearance_ = appearance;
    update();
}

void GtkAppearance::update() {
    if (!settings_)
        return;
    const bool dark = prefersDark(appearance_, scheme_.current()).value_or(toolkitPrefersDark_);
    // Written only when it differs, so an unchanged look raises no change signal.
    if (settings_->property_gtk_application_prefer_dark_theme().get_value() != dark)
        settings_->property_gtk_application_prefer_dark_theme().set_value(dark);
}

bool GtkAppearance::isDark() const {
    if (!settings_)
        return false;
    if (settings_->property_gtk_application_prefer_dark_theme().get_value())
        return true;
    // A theme picked by its dark variant's name is dark without the setting.
    const Glib::ustring theme = settings_->property_gtk_theme_name().get_value();
    // The length check needs at least one character before the suffix, e.g. "Adwaita-dark" or
    // "Adwaita:dark" counts as dark while "-dark" alone does not.
    return theme.size() > 5 &&
           (theme.substr(theme.size() - 5) == "-dark" || theme.substr(theme.size() - 5) == ":dark");
}

}  // namespace tessary::platform
