/*
 * Writes and removes files so that a crash or power cut leaves either the old or the new contents.
 * replaceFileDurably writes to a temporary name in the same folder, flushes it, renames it over
 * the target and then flushes the folder. removeFileDurably unlinks the file and flushes the
 * folder. Both finish in syncFolder, and every error text names the file and the reason.
 */
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace tessary::platform {

namespace {

// Formats the error as the path, a colon and the system's text for the errno value `error`.
Status failure(const std::filesystem::path& path, int error) {
    return fail(path.string() + ": " + std::strerror(error));
}

// Flushes the folder's entries, so a rename or a removal in it is on the disk.
Status syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(folder, errno);
    const int synced = ::fsync(fd);
    // errno is saved before close, because close may overwrite it.
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        return failure(folder, error);
    return {};
}

Status writeAll(int fd, std::string_view contents, const std::filesystem::path& path) {
    // write may take only part of the text: with 10 bytes left and 4 written, 6 remain and the
    // loop writes again. An interrupted call is simply retried.
    while (!contents.empty()) {
        const auto written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failure(path, errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

Status replaceFileDurably(const std::filesystem::path& path, std::string_view contents,
                          unsigned mode) {
    const auto folder = path.parent_path();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        return fail(folder.string() + ": " + made.message());

    // The name starts with a dot and ends in six X's, which mkostemp replaces with a unique
    // suffix. Keeping it in the same folder lets rename replace the target atomically.
    std::string aside = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(folder, errno);
    Status written = ::fchmod(fd, mode) == 0 ? writeAll(fd, contents, path) : failure(path, errno);
    if (written && ::fsync(fd) != 0)
        written = failure(path, errno);
    if (::close(fd) != 0 && written)
        written = failure(path, errno);
    if (written && ::rename(aside.c_str(), path.c_str()) != 0)
        written = failure(path, errno);
    if (!written) {
        ::unlink(aside.c_str());
        return written;
    }
    return syncFolder(folder);
}

Status removeFileDurably(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0)
        return errno == ENOENT ? Status{} : failure(path, errno);
    return syncFolder(path.parent_path());
}

}  // namespace tessary::platform
