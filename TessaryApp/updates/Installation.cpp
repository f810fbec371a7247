#include "updates/Installation.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/Log.h"
#include "updates/BundleArchive.h"
#include "updates/BundleLock.h"
#include "updates/DiskSync.h"
#include "updates/InstallMarker.h"

namespace tessary::updates {

namespace {

using Kind = UpdateError::Kind;

std::string stagingPrefix(const std::filesystem::path& bundle) {
    return "." + bundle.filename().string() + "-update-";
}

UpdateError systemFailure(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return UpdateError::make(Kind::noSpace);
    return UpdateError::make(Kind::installFailed, g_strerror(error));
}

// A lock on the folder itself, held through a descriptor that no child
// process inherits.
int lockFolder(const std::filesystem::path& path, bool wait) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

bool isFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

HostBundle HostBundle::load(const std::filesystem::path& directory) {
    return {directory, core::BundleInfo::load(directory)};
}

std::optional<std::uint64_t> HostBundle::build() const {
    const auto text = info.string("CFBundleVersion");
    return text ? parseBuildNumber(*text) : std::nullopt;
}

bool canReplaceBundle(const std::filesystem::path& bundle) {
    const auto parent = bundle.parent_path();
    return !bundle.empty() && ::access(bundle.c_str(), W_OK) == 0 &&
           ::access(parent.empty() ? "." : parent.c_str(), W_OK) == 0;
}

Result<void, UpdateError> checkBundle(const std::filesystem::path& bundle, const Release& release) {
    const bool complete = isFolder(bundle) && isExecutableFile(bundle / "tessary-desktop") &&
                          isExecutableFile(bundle / "Resources" / "tessary") &&
                          isFile(bundle / "Resources" / "Web" / "index.html") &&
                          isFolder(bundle / "Resources" / "Fonts") &&
                          isFile(bundle / "Resources" / "Info.json");
    if (!complete)
        return Failure{UpdateError::make(Kind::notABundle)};
    const auto info = core::BundleInfo::load(bundle);
    const auto build = info.string("CFBundleVersion");
    const auto version = info.string("CFBundleShortVersionString");
    if (!build || parseBuildNumber(*build) != release.build || version != release.version)
        return Failure{UpdateError::make(Kind::notABundle)};
    return {};
}

Result<StagingFolder, UpdateError> StagingFolder::create(const std::filesystem::path& bundle) {
    const auto parent = bundle.parent_path();
    std::string pattern = (parent / (stagingPrefix(bundle) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Failure{systemFailure(errno)};
    const int lock = lockFolder(pattern, true);
    if (lock < 0) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        return Failure{systemFailure(error)};
    }
    StagingFolder folder(pattern, lock);
    // A folder mounted on its own (a bind mount of the bundle, say) is
    // another file system even beside its parent; the swap could not work.
    struct stat staged {};
    struct stat installed {};
    if (::stat(pattern.c_str(), &staged) != 0 || ::stat(bundle.c_str(), &installed) != 0 ||
        staged.st_dev != installed.st_dev)
        return Failure{UpdateError::make(Kind::installFailed,
                                         "the app's folder is on a file system of its own")};
    return folder;
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}

StagingFolder& StagingFolder::operator=(StagingFolder&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

StagingFolder::~StagingFolder() {
    discard();
}

void StagingFolder::discard() {
    if (!path_.empty()) {
        std::error_code ignored;
        // remove_all never follows a link, so nothing outside is touched.
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }
    if (lock_ >= 0)
        ::close(std::exchange(lock_, -1));
}

std::filesystem::path StagingFolder::bundle() const {
    return path_ / std::string(bundleFolderName);
}

void StagingFolder::keep() {
    path_.clear();
    if (lock_ >= 0)
        ::close(std::exchange(lock_, -1));
}

std::optional<StagingFolder> StagingFolder::lockExisting(std::filesystem::path path) {
    const int lock = lockFolder(path, false);
    if (lock < 0)
        return std::nullopt;
    return StagingFolder(std::move(path), lock);
}

Result<void, UpdateError> exchangeFolders(const std::filesystem::path& a,
                                          const std::filesystem::path& b) {
    // The tree about to appear at a path must be on disk before the name
    // does: otherwise a power cut could leave the name on a folder of empty
    // or missing files. One syncfs covers every file and folder of it.
    if (auto synced = syncFileSystemOf(b); !synced)
        return Failure{systemFailure(synced.error())};
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return Failure{systemFailure(errno)};
    // The exchange changed the entries of both parents; flushing them makes
    // it last. A failure here cannot undo the swap, which did happen.
    for (const auto& parent : {a.parent_path(), b.parent_path()})
        if (auto synced = syncFolder(parent); !synced)
            log::warning("update: the swap could not be flushed to disk: " +
                         std::string(g_strerror(synced.error())));
    return {};
}

std::vector<std::filesystem::path> stagingFolders(const std::filesystem::path& bundle) {
    const auto prefix = stagingPrefix(bundle);
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(bundle.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.is_directory(error) && !entry.is_symlink(error))
            found.push_back(entry.path());
    }
    return found;
}

bool holdsUnconfirmedInstall(const std::filesystem::path& bundle,
                             const std::filesystem::path& staging) {
    const auto marker = readInstallMarker(staging);
    if (!marker || marker->bundleName != bundle.filename().string())
        return false;
    return HostBundle::load(bundle).build() == marker->newBuild &&
           HostBundle::load(staging / std::string(bundleFolderName)).build() == marker->oldBuild;
}

void removeAbandonedStaging(const std::filesystem::path& bundle) {
    for (const auto& path : stagingFolders(bundle)) {
        // A folder whose lock is held belongs to a download or an
        // installation still under way.
        auto folder = StagingFolder::lockExisting(path);
        if (!folder)
            continue;
        // An app still runs from the bundle in it (one started before the
        // swap), or the previous version waits there to be put back.
        if (BundleLock::isHeld(folder->bundle()) || holdsUnconfirmedInstall(bundle, path)) {
            folder->keep();
            continue;
        }
        log::info("update: removing " + path.filename().string() + ", left by an earlier update");
        // The folder goes with `folder`.
    }
}

}  // namespace tessary::updates
