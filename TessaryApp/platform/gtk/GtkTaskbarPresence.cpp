#include "platform/gtk/GtkTaskbarPresence.h"

#include <gdk/gdkx.h>

namespace tessary::platform {

void GtkTaskbarPresence::setWindow(Gtk::Window* window) {
    window_ = window;
    apply(entry_);
}

void GtkTaskbarPresence::apply(TaskbarEntry entry) {
    entry_ = entry;
    if (!window_)
        return;
    const bool skip = entry == TaskbarEntry::hidden;
    window_->set_skip_taskbar_hint(skip);
    window_->set_skip_pager_hint(skip);
}

void GtkTaskbarPresence::activate() {
    if (window_ && window_->get_visible())
        window_->present();
}

bool GtkTaskbarPresence::canHide() const {
    // The skip-taskbar hint is an X11 window property; Wayland has no
    // counterpart, and GTK ignores the hint there.
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace tessary::platform
