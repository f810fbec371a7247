#pragma once

// Putting a downloaded bundle in place of the running one.
//
// The new bundle is unpacked into a staging folder beside the installed one
// ("<parent>/.<name>-update-XXXXXX"), so both are on the same file system and
// one renameat2(RENAME_EXCHANGE) swaps them: at every instant the bundle's
// path holds either the whole old bundle or the whole new one. After the
// swap the old bundle sits in the staging folder until the new app has
// started, so it can be swapped back.
//
// A staging folder is locked (flock) for as long as it is in use. Folders
// left behind by a crash are removed when the app next starts, except a
// folder whose lock is held, one whose bundle another running instance holds
// (BundleLock.h), and one whose installation was never confirmed (its marker,
// InstallMarker.h, is acted on by the next start instead; Relaunch.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/BundleInfo.h"
#include "core/Result.h"
#include "updates/Feed.h"
#include "updates/UpdateError.h"

namespace tessary::updates {

// The bundle the app runs from, as the updater sees it.
struct HostBundle {
    std::filesystem::path directory;
    core::BundleInfo info;

    [[nodiscard]] static HostBundle load(const std::filesystem::path& directory);
    // CFBundleVersion; nothing for a development build, which cannot be
    // updated.
    [[nodiscard]] std::optional<std::uint64_t> build() const;
};

// Whether this user may replace the bundle: it and the folder holding it
// are writable. A bundle installed by the package manager is not.
[[nodiscard]] bool canReplaceBundle(const std::filesystem::path& bundle);

// Whether a folder holds a complete bundle of this release: the app and the
// engine as executable files, the page, the fonts folder, and an Info.json
// naming the release's build and display version.
[[nodiscard]] Result<void, UpdateError> checkBundle(const std::filesystem::path& bundle,
                                                    const Release& release);

class StagingFolder {
  public:
    // Makes a locked staging folder beside the bundle, on its file system.
    [[nodiscard]] static Result<StagingFolder, UpdateError> create(
        const std::filesystem::path& bundle);
    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&& other) noexcept;
    // Removes the folder and everything in it, unless it was released.
    ~StagingFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Where the archive is unpacked: the bundle folder inside.
    [[nodiscard]] std::filesystem::path bundle() const;
    // Leaves the folder and what it holds on disk, unlocked: for when it
    // holds the only good copy of the app, or another process holds it now.
    void keep();
    // The descriptor that holds the folder's lock, for handing the lock on to
    // a process that takes the folder over.
    [[nodiscard]] int lockDescriptor() const { return lock_; }
    // Takes over a folder whose lock this process already holds through
    // `lock` (one handed over at start).
    [[nodiscard]] static StagingFolder adopt(std::filesystem::path path, int lock) {
        return StagingFolder(std::move(path), lock);
    }
    // Locks an existing staging folder without waiting; fails while another
    // process holds it.
    [[nodiscard]] static std::optional<StagingFolder> lockExisting(std::filesystem::path path);

  private:
    StagingFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
    void discard();

    std::filesystem::path path_;
    int lock_ = -1;
};

// Swaps the two folders' places in one step (both must exist, on one file
// system). Everything written on that file system is flushed first, and the
// folders holding the two names after, so a power cut at any moment leaves
// one whole bundle or the other at each path.
[[nodiscard]] Result<void, UpdateError> exchangeFolders(const std::filesystem::path& a,
                                                        const std::filesystem::path& b);

// The staging folders beside this bundle, locked or not.
[[nodiscard]] std::vector<std::filesystem::path> stagingFolders(
    const std::filesystem::path& bundle);

// Whether the staging folder holds the previous bundle of an installation
// that put a new version at the bundle's path which has not yet shown it
// starts: its marker names the build now at the bundle's path, and the
// previous build is in the staging folder.
[[nodiscard]] bool holdsUnconfirmedInstall(const std::filesystem::path& bundle,
                                           const std::filesystem::path& staging);

// Removes what interrupted updates left beside this bundle (a partial
// download, an unpacked tree, a copy of the previous bundle), except what is
// still in use or still needed to put the previous version back.
void removeAbandonedStaging(const std::filesystem::path& bundle);

}  // namespace tessary::updates
