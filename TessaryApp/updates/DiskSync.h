#pragma once

// Forcing an update's files to disk. A power cut must never leave the
// bundle's path holding a folder whose files were not yet written: the
// staged tree is flushed before it is swapped in, and the folder that holds
// the two names is flushed after each exchange, so that the swap itself is
// on disk before anything relies on it.

#include <filesystem>
#include <string>

#include "core/Result.h"

namespace tessary::updates {

// Flushes everything written on the file system that holds `path` (syncfs):
// one call covers a whole unpacked tree, its files and its folders.
[[nodiscard]] Result<void, int> syncFileSystemOf(const std::filesystem::path& path);

// Flushes a folder's own entries (fsync on the folder).
[[nodiscard]] Result<void, int> syncFolder(const std::filesystem::path& folder);

// Replaces `path` with `text` so that a crash leaves the old file or the
// whole new one: written beside it, fsynced, renamed, folder fsynced.
[[nodiscard]] Result<void, int> replaceFileDurably(const std::filesystem::path& path,
                                                   const std::string& text);

}  // namespace tessary::updates
