#include "platform/DurableFile.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessary::platform {

namespace {

std::string failure(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

Status writeAll(int fd, std::string_view content, const std::string& path) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return fail(failure(path));
        }
        written += static_cast<std::size_t>(count);
    }
    return {};
}

std::string folderOf(const std::string& path) {
    gchar* folder = g_path_get_dirname(path.c_str());
    std::string result(folder);
    g_free(folder);
    return result;
}

// Flushes the folder's entries, so a rename into it is on disk.
Status syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return fail(failure(folder));
    }
    const bool synced = ::fsync(fd) == 0;
    const std::string reason = synced ? std::string() : failure(folder);
    ::close(fd);
    if (!synced) {
        return fail(reason);
    }
    return {};
}

}  // namespace

Status replaceFileDurably(const std::string& path, std::string_view content, mode_t mode) {
    std::string temporary = path + ".XXXXXX";
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(failure(path));
    }
    auto written = writeAll(fd, content, temporary);
    // The umask must not take bits off the mode asked for.
    if (written && ::fchmod(fd, mode) != 0) {
        written = fail(failure(temporary));
    }
    if (written && ::fsync(fd) != 0) {
        written = fail(failure(temporary));
    }
    if (::close(fd) != 0 && written) {
        written = fail(failure(temporary));
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = fail(failure(path));
    }
    if (!written) {
        g_unlink(temporary.c_str());
        return written;
    }
    return syncFolder(folderOf(path));
}

}  // namespace tessary::platform
