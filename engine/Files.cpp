#include "Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tessary::engine {

Result<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(path.string() + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return fail(path.string() + ": could not be read");
    return content.str();
}

Status writeFileAtomically(const fs::path& path, std::string_view content) {
    const fs::path temporary =
        path.string() + ".tmp-" + std::to_string(static_cast<long long>(getpid()));
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return fail(temporary.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count =
            ::write(descriptor, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const std::string reason = std::strerror(errno);
            ::close(descriptor);
            ::unlink(temporary.c_str());
            return fail(temporary.string() + ": " + reason);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(descriptor) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return fail(path.string() + ": " + reason);
    }
    return {};
}

Status makeDirectories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        return fail(path.string() + ": " + error.message());
    if (!fs::is_directory(path, error))
        return fail(path.string() + ": not a folder");
    return {};
}

std::optional<std::string> realDirectory(std::string_view path) {
    const std::string copy(path);
    char* resolved = ::realpath(copy.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    struct stat facts {};
    if (::stat(result.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return std::nullopt;
    return result;
}

std::optional<FileFacts> fileFacts(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return std::nullopt;
    const auto since = std::chrono::seconds(facts.st_mtim.tv_sec);
    return FileFacts{TimePoint(std::chrono::duration_cast<Clock::duration>(since)),
                     static_cast<std::uintmax_t>(facts.st_size)};
}

FileLock::FileLock(const fs::path& lockFile) {
    descriptor_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0)
        return;
    while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FileLock::~FileLock() {
    if (descriptor_ >= 0)
        ::close(descriptor_);  // closing releases the lock
}

}  // namespace tessary::engine
