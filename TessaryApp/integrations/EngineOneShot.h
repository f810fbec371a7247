#pragma once

// One short run of the engine executable, apart from the long-running engine
// of the bridge: the engine's answer to a single command such as "telemetry
// status".
//
// The run is asynchronous on the main context: standard input and standard
// error are the null device, standard output is collected, the environment is
// the app's own with TESSARY_SURFACE set to "mac", and the working folder is
// the app's. The output is read until it ends and the engine has exited, but
// for three seconds at most: then a watchdog on the Scheduler stops reading
// in every case, since a child the engine left behind may hold the output
// open long after the engine is gone, and asks the engine to stop if it still
// runs. The answer is the output read, with surrounding white space removed,
// or nothing when the engine could not start, ended with a status other than
// 0, still ran at the time limit, or printed something that is not UTF-8.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Scheduler.h"

namespace tessary::integrations {

inline constexpr std::chrono::milliseconds engineOneShotLimit{3000};

using EngineAnswer = std::function<void(std::optional<std::string>)>;

// Runs `engine` with `arguments` and calls `answer` once, on a later turn of
// the main loop, never inside this call. The run keeps itself alive until it
// ends; guard what `answer` touches.
void runEngineOnce(core::Scheduler& scheduler, const std::filesystem::path& engine,
                   const std::vector<std::string>& arguments, EngineAnswer answer);

// The output as the app reads it: nothing unless it is UTF-8, else the text
// without leading and trailing white space and line breaks.
[[nodiscard]] std::optional<std::string> engineOutputText(std::string_view output);

}  // namespace tessary::integrations
