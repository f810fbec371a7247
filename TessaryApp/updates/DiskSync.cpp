/*
 * Pushes data to stable storage with raw POSIX calls, reporting errno values as failures.
 * replaceFileDurably writes a sibling ".new" file, syncs and closes it, renames it over the
 * target, then syncs the parent folder, so the path holds the old or the new whole text.
 * closeAfter makes every path close its descriptor.
 */
#include "updates/DiskSync.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tessary::updates {

namespace {

// Must run straight after the failing call, before anything else can change errno.
Result<void, int> failed() {
    return Failure{errno};
}

// Closes the descriptor and keeps the first error.
Result<void, int> closeAfter(int fd, Result<void, int> outcome) {
    // A close error is reported only when the outcome was a success; an earlier error wins.
    if (::close(fd) != 0 && outcome)
        return failed();
    return outcome;
}

}  // namespace

Result<void, int> syncFileSystemOf(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed();
    if (::syncfs(fd) != 0)
        return closeAfter(fd, failed());
    return closeAfter(fd, {});
}

Result<void, int> syncFolder(const std::filesystem::path& folder) {
    // A path with no parent gives an empty folder, which means the current directory.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed();
    if (::fsync(fd) != 0)
        return closeAfter(fd, failed());
    return closeAfter(fd, {});
}

Result<void, int> replaceFileDurably(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".new";
    // O_TRUNC reuses a leftover ".new"; 0600 applies only when the file is created.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failed();
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + written, text.size() - written);
        // Interrupted writes are retried, and short writes continue from `written`.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return Failure{error};
        }
        written += static_cast<std::size_t>(wrote);
    }
    // The fsync result goes into closeAfter, so the descriptor is closed either way and the
    // temporary file is removed on any failure.
    if (auto synced = closeAfter(fd, ::fsync(fd) == 0 ? Result<void, int>{} : failed()); !synced) {
        ::unlink(temporary.c_str());
        return synced;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failure{error};
    }
    // The rename lasts only once the folder entry is synced, and that sync's result is returned.
    return syncFolder(path.parent_path());
}

}  // namespace tessary::updates
