#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/Result.h"

namespace tessary::engine {

enum class TelemetryChoice { off, on };

// The variable that forces telemetry off in this process's environment, if
// any: TESSARY_TELEMETRY_DISABLED, or DO_NOT_TRACK as many tools honour it.
[[nodiscard]] std::optional<std::string> telemetryForcedOffBy();

// The stored choice in TESSARY_HOME/telemetry.json; off when nothing was
// stored or the file cannot be read, so telemetry is only ever on by choice.
[[nodiscard]] TelemetryChoice storedTelemetry(const std::filesystem::path& home);

// What is in effect: the stored choice, unless the environment forces it off.
[[nodiscard]] TelemetryChoice effectiveTelemetry(const std::filesystem::path& home);

[[nodiscard]] Status storeTelemetry(const std::filesystem::path& home, TelemetryChoice choice);

// Notes in TESSARY_HOME/app-open.json when the app last opened and how often.
[[nodiscard]] Status recordAppOpen(const std::filesystem::path& home);

}  // namespace tessary::engine
