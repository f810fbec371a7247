#pragma once

#include "Telemetry.h"

namespace tessary::engine {

// `tessary telemetry status`: prints "on" or "off".
[[nodiscard]] int runTelemetryStatus();

// `tessary telemetry on|off`: stores the choice and prints the state now in
// effect. Asked for "on" while the environment forces telemetry off, it
// stores nothing, explains why on standard error and prints "off" with
// success, which is how the app learns that the environment decides.
[[nodiscard]] int runTelemetryChange(TelemetryChoice choice);

// `tessary --internal-app-open`: records that the app opened; prints nothing.
[[nodiscard]] int runAppOpen();

}  // namespace tessary::engine
