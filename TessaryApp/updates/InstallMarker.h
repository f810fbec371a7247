#pragma once

// The record of an installation under way, kept in its staging folder
// ("install.json"). It is on disk before the swap, so that whatever ends the
// installation afterwards (the app or its supervisor killed, the session
// ended, the power cut) the next start knows that the bundle's path holds a
// version that has not yet shown it starts, and where the previous one is.
// It goes with the staging folder once the new version has started or the
// previous one is back.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Result.h"
#include "updates/UpdateError.h"

namespace tessary::updates {

inline constexpr const char* installMarkerFileName = "install.json";

struct InstallMarker {
    std::string bundleName;  // the bundle folder's name beside the staging folder
    std::uint64_t newBuild = 0;
    std::string newVersion;
    std::uint64_t oldBuild = 0;

    bool operator==(const InstallMarker&) const = default;
};

// Writes the marker into the staging folder: written, fsynced, renamed and
// the folder fsynced.
[[nodiscard]] Result<void, UpdateError> writeInstallMarker(const std::filesystem::path& staging,
                                                           const InstallMarker& marker);

// The marker of a staging folder; nothing when there is none or it does not
// read as one (a crash before its rename leaves none).
[[nodiscard]] std::optional<InstallMarker> readInstallMarker(const std::filesystem::path& staging);

}  // namespace tessary::updates
