#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TimeText.h"
#include "core/Result.h"

namespace tessary::engine {

namespace fs = std::filesystem;

// The whole content of a file, or why it could not be read (a folder or
// another non-regular file in its place is a failure, as is a read error
// part way through: text is only given when every byte was read).
[[nodiscard]] Result<std::string> readFile(const fs::path& path);

// As readFile, but a missing file gives nothing rather than a failure, so a
// caller can tell "not there yet" from "there but not readable".
[[nodiscard]] Result<std::optional<std::string>> readFileIfPresent(const fs::path& path);

// Replaces the file in one step, so a reader in another process sees the old
// content or the new, never half, and a crash or power cut leaves one of the
// two on disk, never an empty file: the text goes to a temporary file beside
// it, which is flushed (fsync) before it is renamed over the old one, and the
// folder is flushed after, so the rename itself is on disk too.
[[nodiscard]] Status writeFileAtomically(const fs::path& path, std::string_view content);

// Writes the JSON value as a file with writeFileAtomically, but only when its
// text reads back as JSON: a string that is not UTF-8, or a number without a
// JSON form, is refused rather than leaving a file that no reader can parse.
[[nodiscard]] Status writeJsonFileAtomically(const fs::path& path, const boost::json::value& value);

// Moves a damaged file out of the way as "<file>.<label>-<time>", under a name
// no earlier copy holds (a counter follows the time when that name is taken),
// so setting a file aside never replaces one set aside before. Gives the new
// path.
[[nodiscard]] Result<fs::path> setFileAside(const fs::path& path, std::string_view label);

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
