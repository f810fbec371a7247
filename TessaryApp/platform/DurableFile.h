#pragma once

// Files that survive a crash or a power cut as either their old or their new
// contents: a replacement is written beside the file, flushed to the disk,
// renamed over it, and the folder is flushed so the rename itself is kept; a
// removal flushes the folder too.

#include <filesystem>
#include <string_view>

#include "core/Result.h"

namespace tessary::platform {

// Writes `contents` to `path` with the permission bits `mode`, creating the
// folders above it as needed. The error text names the file and the reason.
[[nodiscard]] Status replaceFileDurably(const std::filesystem::path& path,
                                        std::string_view contents, unsigned mode);

// Removes the file at `path`; a file that is not there is not an error.
[[nodiscard]] Status removeFileDurably(const std::filesystem::path& path);

}  // namespace tessary::platform
