#pragma once

#include <string>

#include "platform/DesktopServices.h"
#include "platform/TerminalCommand.h"

namespace tessary::platform {

// The desktop services of a freedesktop session, through GIO and D-Bus:
// default applications from the desktop's MIME and scheme associations (or
// the portal inside a sandbox), the file manager's
// org.freedesktop.FileManager1 interface, and terminal emulators on PATH
// (watched until they end, so one that fails can be reported).
class GioDesktopServices final : public DesktopServices {
  public:
    struct Environment {
        std::string selfExecutable;  // what launchInstance starts
        TerminalSearch terminals;

        // This process's own executable and environment.
        [[nodiscard]] static Environment current();
    };

    explicit GioDesktopServices(Environment environment = Environment::current());

    [[nodiscard]] Status openURI(std::string_view uri) override;
    [[nodiscard]] Status openFile(std::string_view path) override;
    [[nodiscard]] bool hasApplicationForScheme(std::string_view scheme) override;
    [[nodiscard]] Status revealFile(std::string_view path) override;
    [[nodiscard]] Status launchInstance(std::string_view folder) override;
    [[nodiscard]] Status openInTerminal(std::string_view scriptPath,
                                        TerminalFailure failed) override;

  private:
    Environment environment_;
};

}  // namespace tessary::platform
