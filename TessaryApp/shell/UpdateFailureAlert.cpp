#include "shell/UpdateFailureAlert.h"

#include <atkmm/object.h>

namespace tessary::shell {

void UpdateFailureAlert::show(Gtk::Window* parent, const std::string& message) {
    Gtk::MessageDialog alert(message, false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_OK, true);
    if (parent)
        alert.set_transient_for(*parent);
    // Named for what it is about, for window lists and screen readers (GTK
    // would name it "Warning").
    alert.set_title(std::string(title));
    alert.get_accessible()->set_name(std::string(title));
    open_ = &alert;
    alert.run();
    open_ = nullptr;
}

void UpdateFailureAlert::dismiss() {
    if (open_)
        open_->response(Gtk::RESPONSE_OK);
}

}  // namespace tessary::shell
