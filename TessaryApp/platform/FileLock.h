#pragma once

#include <string>

#include "core/Result.h"

namespace tessary::platform {

// An exclusive advisory lock (flock) on a lock file, held until destruction.
// Instances of the app that share a settings file take it around each
// read-modify-replace, so their writes never interleave.
class FileLock {
  public:
    // Creates the lock file when missing and waits for the lock.
    [[nodiscard]] static Result<FileLock> acquire(const std::string& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    void release();

    int fd_ = -1;
};

}  // namespace tessary::platform
