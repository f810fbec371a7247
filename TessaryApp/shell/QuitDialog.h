#pragma once

// The question before quitting while generals are attached: a modal warning
// dialog with "Quit" as the default button, "Cancel", and a "Don't ask again"
// check button, each reachable by its mnemonic (Alt+Q, Alt+C, Alt+D).

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <string_view>

#include "shell/QuitGuard.h"

namespace tessary::shell {

class QuitQuestion {
  public:
    // The dialog's window title and the name assistive technology reads.
    static constexpr std::string_view title = "Quit Tessary?";

    // Runs the dialog over `parent` (may be null) and waits for the answer.
    [[nodiscard]] QuitGuard::Answer ask(Gtk::Window* parent, const QuitGuard::Warning& warning);

    // Answers the open question with "Cancel", as when the session ends under
    // it; nothing when no question is open. The waiting ask() then returns.
    void dismiss();

  private:
    Gtk::MessageDialog* open_ = nullptr;
};

}  // namespace tessary::shell
