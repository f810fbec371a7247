#pragma once

// The task-bar entry of the main window: hidden sets the skip-taskbar and
// skip-pager hints, which desktops that honour them use to leave the window
// out; the tray item is not affected.

#include <gtkmm/window.h>

#include "platform/TaskbarPresence.h"

namespace tessary::platform {

class GtkTaskbarPresence final : public TaskbarPresence {
  public:
    // The window the entry belongs to; the entry chosen so far is applied to
    // it. Null forgets the window.
    void setWindow(Gtk::Window* window);

    void apply(TaskbarEntry entry) override;
    // Raises the window when it is on screen; a closed window stays closed.
    void activate() override;
    [[nodiscard]] bool canHide() const override;

  private:
    Gtk::Window* window_ = nullptr;
    TaskbarEntry entry_ = TaskbarEntry::shown;
};

}  // namespace tessary::platform
