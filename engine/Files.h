#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TimeText.h"
#include "core/Result.h"

namespace tessary::engine {

namespace fs = std::filesystem;

// The whole content of a file, or why it could not be read.
[[nodiscard]] Result<std::string> readFile(const fs::path& path);

// Replaces the file in one step (a temporary file beside it, then a rename),
// so a reader in another process sees the old content or the new, never half.
[[nodiscard]] Status writeFileAtomically(const fs::path& path, std::string_view content);

// Creates the folder and its missing parents; an existing folder is fine.
[[nodiscard]] Status makeDirectories(const fs::path& path);

// The path with symbolic links resolved, when it names an existing folder.
[[nodiscard]] std::optional<std::string> realDirectory(std::string_view path);

struct FileFacts {
    TimePoint modifiedAt;
    std::uintmax_t bytes = 0;
};

// When the file was last written and its size; nothing when it is missing.
[[nodiscard]] std::optional<FileFacts> fileFacts(const fs::path& path);

// Holds an advisory lock on a lock file while it lives, so engines of several
// windows change a shared file one at a time. Without a lock file (for example
// a read-only home) it holds nothing, and writes still replace files whole.
class FileLock {
  public:
    explicit FileLock(const fs::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int descriptor_ = -1;
};

}  // namespace tessary::engine
