#pragma once

// Whether the app shows up in the desktop's task bar or dock. Hidden asks the
// window manager to leave the app's windows out of it (the skip-taskbar
// hint); desktops that ignore the hint keep showing them. The tray item is
// not affected.

namespace tessary::platform {

enum class TaskbarEntry { shown, hidden };

class TaskbarPresence {
  public:
    virtual ~TaskbarPresence() = default;
    virtual void apply(TaskbarEntry entry) = 0;
    // Brings the app to the front.
    virtual void activate() = 0;
    // Whether hiding can work here: Wayland has no protocol for it, so a
    // hidden entry would still show.
    [[nodiscard]] virtual bool canHide() const = 0;
};

}  // namespace tessary::platform
