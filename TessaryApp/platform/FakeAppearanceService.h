#pragma once

// Test doubles for the appearance seams: they remember what was applied and
// let a test play the desktop's colour scheme.

#include <vector>

#include "platform/AppearanceService.h"
#include "platform/ColorSchemeSource.h"

namespace tessary::platform {

class FakeAppearanceService final : public AppearanceService {
  public:
    void apply(Appearance appearance) override { applied.push_back(appearance); }
    std::vector<Appearance> applied;
};

class FakeColorSchemeSource final : public ColorSchemeSource {
  public:
    [[nodiscard]] ColorScheme current() const override { return scheme_; }
    void setChangeHandler(ChangeHandler handler) override { handler_ = std::move(handler); }

    // Plays a change on the desktop.
    void change(ColorScheme scheme) {
        scheme_ = scheme;
        if (handler_)
            handler_(scheme_);
    }

  private:
    ColorScheme scheme_ = ColorScheme::noPreference;
    ChangeHandler handler_;
};

}  // namespace tessary::platform
