#pragma once

// The desktop's colour scheme as the settings portal publishes it: the
// "color-scheme" key of the "org.freedesktop.appearance" namespace, read once
// the portal answers on the session bus and followed through its
// SettingChanged signal. Where there is no portal the value stays
// noPreference, and the toolkit's own theme decides.

#include <gio/gio.h>

#include <memory>

#include "platform/ColorSchemeSource.h"

namespace tessary::platform {

class ColorSchemePortal final : public ColorSchemeSource {
  public:
    // Watches the portal on `connection`; a null connection (no session bus)
    // gives a source that always reports noPreference.
    explicit ColorSchemePortal(GDBusConnection* connection);
    ~ColorSchemePortal() override;
    ColorSchemePortal(const ColorSchemePortal&) = delete;
    ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

    [[nodiscard]] ColorScheme current() const override;
    void setChangeHandler(ChangeHandler handler) override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The scheme a settings value stands for: a uint32 0, 1 or 2, possibly inside
// one or more variants (older portals wrap the value of Read twice). Anything
// else is noPreference.
[[nodiscard]] ColorScheme colorSchemeFromSetting(GVariant* value);

}  // namespace tessary::platform
