#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace tessary::engine {

enum class CommandKind { help, desktop, telemetryStatus, telemetryOn, telemetryOff, appOpen };

struct Command {
    CommandKind kind = CommandKind::help;
    std::string repo;  // for desktop only
};

// Reads the arguments after the program name. The error is a one-line
// explanation to print above the usage text.
[[nodiscard]] Result<Command> parseCommandLine(std::span<const std::string_view> arguments);

[[nodiscard]] std::string_view usageText();

}  // namespace tessary::engine
