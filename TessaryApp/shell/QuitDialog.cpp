#include "shell/QuitDialog.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>

namespace tessary::shell {

QuitGuard::Answer QuitQuestion::ask(Gtk::Window* parent, const QuitGuard::Warning& warning) {
    Gtk::MessageDialog dialog(warning.title, false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
    if (parent)
        dialog.set_transient_for(*parent);
    dialog.set_secondary_text(warning.detail);
    // A screen reader announces the dialog by its name, which GTK sets to the
    // message type ("Warning"); the question it asks says more. The same
    // words name the window in window lists.
    dialog.set_title(std::string(title));
    dialog.get_accessible()->set_name(std::string(title));
    // GTK lays the buttons out left to right in the order added, so "Quit"
    // ends up where the desktop expects the action that goes ahead. Each
    // control has a mnemonic: Alt and the underlined letter presses it.
    dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog.add_button("_Quit", Gtk::RESPONSE_ACCEPT);
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);

    Gtk::CheckButton dontAsk("_Don't ask again", true);
    dialog.get_message_area()->pack_start(dontAsk, Gtk::PACK_SHRINK);
    dontAsk.show();

    open_ = &dialog;
    const int response = dialog.run();
    open_ = nullptr;
    QuitGuard::Answer answer;
    answer.choice = response == Gtk::RESPONSE_ACCEPT ? QuitGuard::Answer::Choice::quit
                                                     : QuitGuard::Answer::Choice::cancel;
    answer.reminder = dontAsk.get_active() ? QuitGuard::Answer::Reminder::dontAskAgain
                                           : QuitGuard::Answer::Reminder::keepAsking;
    return answer;
}

void QuitQuestion::dismiss() {
    if (open_)
        open_->response(Gtk::RESPONSE_CANCEL);
}

}  // namespace tessary::shell
