#pragma once

// The alert that says why the updater could not start: a modal warning with
// OK, over the main window. Like the quit question, it runs a loop of its own
// until answered, so the app's end closes it (dismiss()); otherwise a log-out
// or SIGTERM would wait for someone to press OK.

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <string>
#include <string_view>

namespace tessary::shell {

class UpdateFailureAlert {
  public:
    // The alert's window title and the name assistive technology reads.
    static constexpr std::string_view title = "Tessary update";

    // Runs the alert over `parent` (may be null) until it is answered or
    // dismissed.
    void show(Gtk::Window* parent, const std::string& message);

    // Closes the open alert as if OK was pressed; nothing when none is open.
    // The waiting show() then returns.
    void dismiss();

  private:
    Gtk::MessageDialog* open_ = nullptr;
};

}  // namespace tessary::shell
