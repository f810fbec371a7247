#include "updates/BundleLock.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tessary::updates {

namespace {

using Kind = UpdateError::Kind;

UpdateError otherInstancesRun() {
    return UpdateError::make(Kind::installFailed,
                             "another Tessary window runs from this copy of the app; quit the "
                             "other Tessary windows and install the update again");
}

// A descriptor no child process inherits: the lock lasts as long as this
// process, not as long as the engine it started.
Result<int, UpdateError> openFolder(const std::filesystem::path& bundle) {
    const int fd = ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Failure{UpdateError::make(Kind::installFailed, g_strerror(errno))};
    return fd;
}

int flockRetrying(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

Result<BundleLock> BundleLock::shared(const std::filesystem::path& bundle) {
    const int fd = ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || flockRetrying(fd, LOCK_SH) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return fail("Tessary could not lock its own folder: " + std::string(g_strerror(error)));
    }
    // An installation that held the lock while this waited has swapped
    // another folder into the path: the one locked here is the previous
    // bundle, on its way out.
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &locked) != 0 || ::stat(bundle.c_str(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
        ::close(fd);
        return fail(
            "Tessary was updated while this window started. Quit it and start Tessary "
            "again.");
    }
    return BundleLock(fd);
}

Result<BundleLock, UpdateError> BundleLock::exclusive(const std::filesystem::path& bundle) {
    auto fd = openFolder(bundle);
    if (!fd)
        return Failure{fd.error()};
    if (flockRetrying(*fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(*fd);
        return Failure{otherInstancesRun()};
    }
    return BundleLock(*fd);
}

bool BundleLock::isHeld(const std::filesystem::path& bundle) {
    const int fd = ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool free = flockRetrying(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}

BundleLock::BundleLock(BundleLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BundleLock& BundleLock::operator=(BundleLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

BundleLock::~BundleLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

Result<void, UpdateError> BundleLock::makeExclusive() {
    if (fd_ < 0)
        return Failure{UpdateError::make(Kind::installFailed, "the app's folder is not locked")};
    if (flockRetrying(fd_, LOCK_EX | LOCK_NB) == 0)
        return {};
    // Converting a flock lock may drop the old one before it fails; the
    // shared hold is taken again, which cannot conflict with other shared
    // holders.
    (void)flockRetrying(fd_, LOCK_SH);
    return Failure{otherInstancesRun()};
}

void BundleLock::makeShared() {
    if (fd_ >= 0)
        (void)flockRetrying(fd_, LOCK_SH);
}

}  // namespace tessary::updates
