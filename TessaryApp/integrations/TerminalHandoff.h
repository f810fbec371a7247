#pragma once

// Handing the user over to a command-line program in a terminal window.
//
// The hand-off becomes a one-time /bin/sh script, "Tessary.command", in a new
// private folder "tessary-login-<UUID>" under the temporary folder (both mode
// 0700). The script deletes itself and its folder first, then changes to the
// working folder, sets PATH and the allowed environment variables, and
// replaces itself with the program. When the working folder cannot be entered
// or the program cannot be started, the script says which and waits for
// Return, as most terminals close the moment it ends. Every value in it is
// single-quoted, so nothing the engine sends can become shell syntax. The
// terminal runs it as "/bin/sh SCRIPT", so a temporary folder mounted noexec
// does not stop it.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "platform/DesktopServices.h"

namespace tessary::integrations {

struct HandoffError {
    enum class Code {
        // A bad program path, folder, argument or environment entry.
        invalidFileName,
        // The folder or script could not be made; `description` has why.
        fileSystem,
        // No terminal would run the script.
        executableLoad,
    };
    Code code;
    std::string description;  // shown to the user as it is
};

class TerminalHandoff {
  public:
    // A value sets the variable; an absent value unsets it.
    using Environment = std::map<std::string, std::optional<std::string>>;

    // The only variables a hand-off may set or unset: four of the engine's
    // own and three read by the outside agent apps.
    static constexpr std::array<std::string_view, 7> allowedNames{"TESSARY_HOME",
                                                                  "TESSARY_ENGINE_BIN_CLAUDE_CODE",
                                                                  "TESSARY_ENGINE_BIN_CODEX",
                                                                  "TESSARY_ENGINE_BIN_ANTIGRAVITY",
                                                                  "CODEX_HOME",
                                                                  "CLAUDE_CONFIG_DIR",
                                                                  "GEMINI_CONFIG_DIR"};

    // Where the script goes and what it puts on PATH.
    struct Host {
        std::string homeFolder;
        std::string temporaryFolder;
        std::optional<std::string> path;  // the app's PATH, absent when unset

        [[nodiscard]] static Host current();
    };

    // One "export NAME='value'" or "unset NAME" line per variable, sorted by
    // name and joined by line feeds; the empty text for no variables.
    [[nodiscard]] static Result<std::string, HandoffError> environmentExports(
        const Environment& environment);

    // The script's PATH: the user's own tool folders, the usual install
    // folders, then the app's PATH (or a standard one when it has none).
    [[nodiscard]] static std::string searchPath(const Host& host);

    // Single quotes with every ' written as '\''.
    [[nodiscard]] static std::string shellQuoted(std::string_view value);

    // The whole script for a hand-off placed at scriptPath in folder.
    [[nodiscard]] static std::string scriptText(const std::string& scriptPath,
                                                const std::string& folder,
                                                const std::string& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::string& cwd, const std::string& exports,
                                                const Host& host);

    // Told on the main thread when the terminal that was started ended with a
    // failure before it ran the script.
    using LateFailure = std::function<void(const HandoffError&)>;

    // Writes the script and asks the desktop to run it in a terminal. On
    // failure nothing is left behind. A terminal that starts and then ends
    // with a failure while the script is still there (so it never ran)
    // removes the script's folder and is reported through `failedLater`.
    [[nodiscard]] static Result<void, HandoffError> open(platform::DesktopServices& desktop,
                                                         const std::string& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const std::string& cwd,
                                                         const Environment& environment,
                                                         const Host& host = Host::current(),
                                                         LateFailure failedLater = {});
};

}  // namespace tessary::integrations
