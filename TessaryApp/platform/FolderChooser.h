#pragma once

// Asking the user for a folder without blocking the app. The GTK side (a
// native file chooser in folder mode) arrives with the window.

#include <functional>
#include <optional>
#include <string>

namespace tessary::platform {

class FolderChooser {
  public:
    struct Request {
        std::string title;   // "Add a folder to Tessary"
        std::string prompt;  // the confirm button, "Add folder"
    };
    // Called once on the main thread: the chosen folder's absolute path, or
    // nothing when the user cancelled.
    using Completion = std::function<void(std::optional<std::string> folder)>;

    virtual ~FolderChooser() = default;
    virtual void chooseFolder(const Request& request, Completion completion) = 0;
};

}  // namespace tessary::platform
