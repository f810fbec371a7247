#pragma once

// Asks before quitting while generals' sessions are attached to the app:
// quitting cuts them off, closing the window does not. The user can turn the
// question off for good ("Tessary.quitWarningOff").
//
// The rules are here; the dialog is the caller's, handed in as `ask`, so the
// rules run without a display.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/DesktopSnapshot.h"
#include "platform/Defaults.h"

namespace tessary::shell {

struct QuitGuard {
    struct Warning {
        std::string title;
        std::string detail;
        bool operator==(const Warning&) const = default;
    };

    // What the user did in the quit dialog.
    struct Answer {
        enum class Choice { quit, cancel };
        enum class Reminder { keepAsking, dontAskAgain };
        Choice choice = Choice::cancel;
        Reminder reminder = Reminder::keepAsking;
    };

    // Shows the warning modally ("Quit" the default button, then "Cancel",
    // and a "Don't ask again" check) and returns the user's answer.
    using Ask = std::function<Answer(const Warning&)>;

    static constexpr const char* warningOffKey = "Tessary.quitWarningOff";

    // The generals marching here, plus, outside the all-projects view, those
    // marching in the other open projects.
    [[nodiscard]] static std::int64_t attached(const model::DesktopSnapshot* snapshot);

    // Nothing below one general.
    [[nodiscard]] static std::optional<Warning> warning(std::int64_t attached);

    // True when the app may quit: the question is turned off, nothing is
    // attached, or the user chose "Quit". "Don't ask again" counts only with
    // "Quit".
    [[nodiscard]] static bool confirm(const model::DesktopSnapshot* snapshot,
                                      platform::Defaults& defaults, const Ask& ask);
};

}  // namespace tessary::shell
