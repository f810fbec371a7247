#pragma once

// What the app asks of the desktop: hand links and files to their default
// applications, show a file in the file manager, start another instance of
// the app, and run a script in a terminal window. Every failure comes back
// as a user-readable message.

#include <functional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace tessary::platform {

class DesktopServices {
  public:
    // Told on the main thread when a terminal that was started ends with a
    // failure, with a user-readable text of how it ended. A terminal that is
    // still running, or that ended well, reports nothing.
    using TerminalFailure = std::function<void(std::string description)>;

    virtual ~DesktopServices() = default;

    // Opens a URI with the application the desktop prefers for it.
    [[nodiscard]] virtual Status openURI(std::string_view uri) = 0;
    // Opens a local file (absolute path) with its default application.
    [[nodiscard]] virtual Status openFile(std::string_view path) = 0;
    // Whether any application is registered for the URI scheme ("codex").
    [[nodiscard]] virtual bool hasApplicationForScheme(std::string_view scheme) = 0;
    // Shows the file selected in the file manager, or at least its folder.
    [[nodiscard]] virtual Status revealFile(std::string_view path) = 0;
    // Starts an independent instance of this app working on folder.
    [[nodiscard]] virtual Status launchInstance(std::string_view folder) = 0;
    // Runs a shell script in a new terminal window, through /bin/sh so the
    // script needs no execute permission. A terminal that cannot be started
    // fails here; one that starts and then ends with a failure is reported
    // later through `failed`.
    [[nodiscard]] virtual Status openInTerminal(std::string_view scriptPath,
                                                TerminalFailure failed) = 0;
};

}  // namespace tessary::platform
