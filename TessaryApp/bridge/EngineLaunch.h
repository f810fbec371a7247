#pragma once

// How the engine is found and what environment it gets.

#include <optional>
#include <string>
#include <vector>

#include "bridge/BridgeLaunchContext.h"

namespace tessary::bridge {

// The engine path, the first that applies: the override; the value after
// "--bridge" on the app's command line; the bundle's "Resources/tessary".
// The result may still not be executable; see isExecutableFile.
[[nodiscard]] std::string resolveEnginePath(const std::optional<std::string>& executableOverride,
                                            const BridgeLaunchContext& context);

// True for an existing regular file the user may execute.
[[nodiscard]] bool isExecutableFile(const std::string& path);

// The PATH the engine gets: the user's tool folders and the standard system
// folders, then the app's inherited PATH as one entry; empty entries dropped,
// duplicates kept.
[[nodiscard]] std::string enginePath(const std::string& home,
                                     const std::optional<std::string>& inheritedPath);

// A copy of the app's environment with PATH rebuilt and TESSARY_SURFACE set
// to "mac" (the engine may rely on that value).
[[nodiscard]] std::vector<std::string> engineEnvironment(const BridgeLaunchContext& context);

}  // namespace tessary::bridge
