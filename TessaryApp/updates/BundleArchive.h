#pragma once

// The portable bundle's archive: tessary-<version>-linux-<arch>.tar.xz, an
// xz-compressed tar holding one top-level folder, "Tessary/", which is the
// bundle folder.
//
// Unpacking takes only what a bundle needs and nothing that could reach
// outside the folder it is unpacked into: folders, regular files and
// symbolic links that point down into their own folder. An absolute path, a
// ".." component, an entry outside "Tessary/", a link that climbs or starts
// at "/", a hard link, a device, a pipe or a socket makes the whole archive
// damaged. Writes never follow a link on disk, permissions keep at most
// rwxr-xr-x (never set-user-ID), and the total size and number of entries
// are bounded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "updates/UpdateError.h"

namespace tessary::updates {

inline constexpr std::string_view bundleFolderName = "Tessary";

struct UnpackLimits {
    std::uint64_t bytes = 4ull << 30;  // of all files together, unpacked
    std::uint64_t entries = 100'000;
};

// Unpacks the archive into `destination` (an existing, empty folder), which
// then holds the bundle folder "Tessary". On failure what was unpacked is
// left for the caller to remove.
[[nodiscard]] Result<void, UpdateError> unpackBundleArchive(
    const std::string& archivePath, const std::filesystem::path& destination,
    const UnpackLimits& limits);

// One file of the bundle read straight from the archive (the release tool
// reads Info.json this way), at most `limit` bytes.
[[nodiscard]] Result<std::string> readFileFromArchive(const std::string& archivePath,
                                                      std::string_view path, std::size_t limit);

// An entry's name as a clean relative path inside the bundle folder
// ("Tessary/Resources/Info.json"), or nothing when it may not be unpacked. A
// leading "./" and a trailing "/" are allowed; "." components are dropped.
[[nodiscard]] std::optional<std::string> safeEntryPath(std::string_view name);

// Whether a symbolic link's target stays below the link's own folder:
// relative, not empty, and without "..".
[[nodiscard]] bool isSafeLinkTarget(std::string_view target);

}  // namespace tessary::updates
