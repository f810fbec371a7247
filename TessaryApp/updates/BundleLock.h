#pragma once

// Who runs from a bundle. Every running app holds a shared lock (flock) on
// its bundle folder for as long as it runs; an installation needs the lock
// alone before it swaps the folder away. So an update never replaces the
// files under another running instance (one started with "--repo" on another
// folder, say), which would go on running the old program while every file
// it opens by path came from the new bundle, and two installations cannot
// interleave their swaps.
//
// The lock belongs to the folder, not to its path: after a swap it stays with
// the old bundle in the staging folder, so the clean-up of staging folders
// also leaves a tree alone while anyone holds it.

#include <filesystem>

#include "core/Result.h"
#include "updates/UpdateError.h"

namespace tessary::updates {

class BundleLock {
  public:
    BundleLock() = default;
    // Takes the shared lock, waiting while an installation holds the folder
    // alone (only for the moment of its swap).
    [[nodiscard]] static Result<BundleLock> shared(const std::filesystem::path& bundle);
    // Takes the lock alone, without waiting; fails while anyone else holds it.
    [[nodiscard]] static Result<BundleLock, UpdateError> exclusive(
        const std::filesystem::path& bundle);
    // Whether anyone holds the folder's lock now, shared or alone.
    [[nodiscard]] static bool isHeld(const std::filesystem::path& bundle);

    BundleLock(BundleLock&& other) noexcept;
    BundleLock& operator=(BundleLock&& other) noexcept;
    ~BundleLock();

    [[nodiscard]] bool held() const { return fd_ >= 0; }
    // Turns this shared hold into the lock alone, for an installation. Fails,
    // keeping the shared hold, while another instance runs from the bundle.
    [[nodiscard]] Result<void, UpdateError> makeExclusive();
    // Back to a shared hold, when an installation did not go ahead.
    void makeShared();

  private:
    explicit BundleLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tessary::updates
