#pragma once

// The question before quitting while generals are attached: a modal warning
// dialog with "Quit" as the default button, "Cancel", and a "Don't ask again"
// check button.

#include <gtkmm/window.h>

#include "shell/QuitGuard.h"

namespace tessary::shell {

// Runs the dialog over `parent` (may be null) and waits for the answer.
[[nodiscard]] QuitGuard::Answer askToQuit(Gtk::Window* parent, const QuitGuard::Warning& warning);

}  // namespace tessary::shell
