/*
 * Takes an exclusive flock on a lock file and holds it as long as a move-only object owns the
 * descriptor; acquire opens or creates the file and waits for the lock, and closing the descriptor
 * on release, move-assignment or destruction lets it go.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessary::platform {

Result<FileLock> FileLock::acquire(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail("Could not open the lock file " + path + ": " + std::strerror(errno));
    }
    // A signal can end the blocking wait early with EINTR, and only then is the lock asked for
    // again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // errno is saved because close may overwrite it.
            const int saved = errno;
            ::close(fd);
            return fail("Could not lock " + path + ": " + std::strerror(saved));
        }
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ >= 0) {
        // Closing the last descriptor drops the flock as well.
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace tessary::platform
