#include "platform/gtk/GtkTaskbarPresence.h"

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

}  // namespace tessary::platform
