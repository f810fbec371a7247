/*
 * File helpers over POSIX calls: reading whole files, replacing files whole, setting damaged files
 * aside, creating and resolving folders, and an advisory lock. Failures come back as Result or
 * Status. Their text holds the path and the system's error, which failure builds from errno right
 * after the failing call, so nothing may change errno in between. Descriptor closes what open gave
 * on every return. writeFileAtomically and setFileAside both end with syncFolder, so a rename is
 * on disk before success is reported.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessary::engine {

namespace {

std::string failure(const fs::path& path) {
    return path.string() + ": " + std::strerror(errno);
}

// Closes a descriptor on every way out of a scope.
struct Descriptor {
    // A negative value from a failed open is held but never closed.
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// Flushes the folder's entries, so a rename into or out of it is on disk.
Status syncFolder(const fs::path& folder) {
    // O_DIRECTORY makes the open fail unless the path is a folder.
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0 || ::fsync(directory.fd) != 0)
        return fail(failure(folder));
    return {};
}

// A bare file name has an empty parent, so the current folder is the one to flush.
fs::path folderOf(const fs::path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Renames without ever replacing an existing file; false with errno EEXIST
// when the target is taken.
bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Any error other than "flag unsupported", e.g. EEXIST, goes back to the caller with errno
    // intact.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Some file systems lack RENAME_NOREPLACE; a hard link fails on a taken
    // name just the same, and the old name is dropped once the link exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

Result<std::optional<std::string>> readFileIfPresent(const fs::path& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only ENOENT counts as absent. Any other error, e.g. EACCES, is a failure.
    if (file.fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return fail(failure(path));
    }
    struct stat facts {};
    if (::fstat(file.fd, &facts) != 0)
        return fail(failure(path));
    // The check runs on the open descriptor, so the file tested is the file read.
    if (!S_ISREG(facts.st_mode))
        return fail(path.string() + ": not a regular file");
    std::string content;
    char buffer[65536];
    for (;;) {
        // Reads until end of file rather than relying on st_size, and retries a read that a signal
        // interrupted.
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(failure(path));
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return std::optional<std::string>(std::move(content));
}

Result<std::string> readFile(const fs::path& path) {
    auto read = readFileIfPresent(path);
    if (!read)
        return fail(read.error());
    // A missing file becomes a failure worded like the system's own ENOENT message.
    if (!*read)
        return fail(path.string() + ": " + std::strerror(ENOENT));
    return std::move(**read);
}

Status writeFileAtomically(const fs::path& path, std::string_view content) {
    // The temporary name is the target plus ".tmp-" and the process id, e.g.
    // "state.json.tmp-4312". It sits in the same folder, so the rename stays on one file system.
    const fs::path temporary =
        path.string() + ".tmp-" + std::to_string(static_cast<long long>(getpid()));
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return fail(failure(temporary));
    std::size_t written = 0;
    std::string problem;
    // A write that returns zero counts as a failure, so the loop cannot spin without progress.
    while (problem.empty() && written < content.size()) {
        const ssize_t count =
            ::write(descriptor, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            problem = failure(temporary);
        else
            written += static_cast<std::size_t>(count);
    }
    // The content must be on disk before the rename makes it the file:
    // otherwise a crash can leave the new name pointing at an empty file.
    if (problem.empty() && ::fsync(descriptor) != 0)
        problem = failure(temporary);
    // The descriptor is always closed, but a close error only counts when nothing failed earlier,
    // so the first error is the one reported.
    if (::close(descriptor) != 0 && problem.empty())
        problem = failure(temporary);
    if (problem.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        problem = failure(path);
    // On any failure the temporary file is removed, and the old file is left as it was.
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
        return fail(problem);
    }
    return syncFolder(folderOf(path));
}

Status writeJsonFileAtomically(const fs::path& path, const boost::json::value& value) {
    const std::string text = boost::json::serialize(value);
    // Parsing the serialized text back is the whole check; the parsed value is discarded.
    boost::system::error_code error;
    (void)boost::json::parse(text, error);
    if (error)
        return fail(path.string() + ": the content would not read back as JSON");
    // A newline is added after the JSON text.
    return writeFileAtomically(path, text + "\n");
}

Result<fs::path> setFileAside(const fs::path& path, std::string_view label) {
    // Every candidate name starts from the same time text. Attempt 1 uses it bare; attempts 2 to
    // 1000 add "-2" through "-1000".
    const std::string base = path.string() + "." + std::string(label) + "-" + isoText(Clock::now());
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const fs::path target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(path, target)) {
            if (auto synced = syncFolder(folderOf(path)); !synced)
                return fail(synced.error());
            return target;
        }
        // Only a taken name moves on to the next counter; any other error stops the search.
        if (errno != EEXIST)
            return fail(failure(path));
    }
    return fail(path.string() + ": too many copies were set aside already");
}

Status makeDirectories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        return fail(path.string() + ": " + error.message());
    // The kind is checked as well, so success means a folder stands at the path.
    if (!fs::is_directory(path, error))
        return fail(path.string() + ": not a folder");
    return {};
}

std::optional<std::string> realDirectory(std::string_view path) {
    const std::string copy(path);
    // With a null buffer, realpath allocates the result; it is freed right after being copied.
    char* resolved = ::realpath(copy.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    struct stat facts {};
    // A path that resolves to a file gives nothing.
    if (::stat(result.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return std::nullopt;
    return result;
}

std::optional<FileFacts> fileFacts(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return std::nullopt;
    // Only whole seconds of the modification time are kept; the nanoseconds are dropped.
    const auto since = std::chrono::seconds(facts.st_mtim.tv_sec);
    return FileFacts{TimePoint(std::chrono::duration_cast<Clock::duration>(since)),
                     static_cast<std::uintmax_t>(facts.st_size)};
}

FileLock::FileLock(const fs::path& lockFile) {
    // The lock file is created when missing. A failed open leaves descriptor_ at -1, so no lock is
    // held.
    descriptor_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0)
        return;
    // Blocks until the exclusive lock is free and retries when a signal interrupts the wait. Any
    // other error ends the loop with the file open but not locked.
    while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FileLock::~FileLock() {
    if (descriptor_ >= 0)
        ::close(descriptor_);  // closing releases the lock
}

}  // namespace tessary::engine
