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
// left behind by a crash are removed by the next updater, which skips any
// folder whose lock is held.

#include <cstdint>
#include <filesystem>
#include <string>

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
    // holds the only good copy of the app.
    void keep();

  private:
    StagingFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
    void discard();

    std::filesystem::path path_;
    int lock_ = -1;
};

// Swaps the two folders' places in one step (both must exist, on one file
// system).
[[nodiscard]] Result<void, UpdateError> exchangeFolders(const std::filesystem::path& a,
                                                        const std::filesystem::path& b);

// Removes staging folders of this bundle that nobody holds any more.
void removeAbandonedStaging(const std::filesystem::path& bundle);

}  // namespace tessary::updates
