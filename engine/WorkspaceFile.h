#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Project.h"
#include "Workspace.h"
#include "core/Result.h"

namespace tessary::engine {

// Where a folder describes its own workspace.
[[nodiscard]] std::filesystem::path workspaceFilePath(const std::string& root);

// Reads the folder's workspace file when there is one: nothing when the file
// does not exist, else the workspace it describes or why it cannot be used.
// The format is described in engine/README.md: a "snapshot" object whose
// members replace the demo's content (missing lists are empty) and an
// "actions" object of scripted results by action id. Every record in it
// follows the same rules as the app's, so a file the engine takes is a
// workspace the app can show.
[[nodiscard]] std::optional<Result<Workspace, EngineError>> loadWorkspaceFile(
    const ProjectFacts& project);

// The same from the file's text, for the loader and its tests.
[[nodiscard]] Result<Workspace, EngineError> parseWorkspaceFile(std::string_view text,
                                                                const ProjectFacts& project,
                                                                std::string_view fileName);

}  // namespace tessary::engine
