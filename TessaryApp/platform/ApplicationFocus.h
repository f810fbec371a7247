#pragma once

// Whether the user is working in the app right now, which is when needs-you
// notifications would only interrupt. The window layer keeps the flag: true
// while the main window has the keyboard focus.

namespace tessary::platform {

class ApplicationFocus {
  public:
    virtual ~ApplicationFocus() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
};

class FocusFlag final : public ApplicationFocus {
  public:
    [[nodiscard]] bool isActive() const override { return active_; }
    void set(bool active) { active_ = active; }

  private:
    bool active_ = false;
};

}  // namespace tessary::platform
