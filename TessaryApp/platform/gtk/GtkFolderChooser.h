#pragma once

// Asks for a folder through the desktop's own file chooser
// (GtkFileChooserNative, which goes through the portal where there is one),
// existing folders only, over the main window without blocking it.

#include <gtkmm/window.h>

#include <functional>

#include "platform/FolderChooser.h"

namespace tessary::platform {

class GtkFolderChooser final : public FolderChooser {
  public:
    // The window the chooser belongs to, asked each time; may give null.
    explicit GtkFolderChooser(std::function<Gtk::Window*()> parent);

    void chooseFolder(const Request& request, Completion completion) override;

  private:
    std::function<Gtk::Window*()> parent_;
};

}  // namespace tessary::platform
