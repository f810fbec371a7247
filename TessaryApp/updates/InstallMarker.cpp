/*
 * Stores the install marker as a flat JSON object of four strings and reads it back. The two build
 * numbers go out as decimal text and come back through parseBuildNumber. writeInstallMarker hands
 * the serialized text to replaceFileDurably and turns its error number into an UpdateError.
 * readInstallMarker returns nothing, rather than an error, for a file that is oversized,
 * unparsable, missing a member or holding a bad build or folder name.
 */
#include "updates/InstallMarker.h"

#include <errno.h>
#include <glib.h>

#include <boost/json.hpp>
#include <fstream>

#include "updates/DiskSync.h"
#include "updates/Feed.h"

namespace tessary::updates {

namespace {

// A marker is a few dozen bytes; anything much larger is not one.
constexpr std::size_t markerLimit = 4096;

std::optional<std::string> stringMember(const boost::json::object& object, const char* name) {
    const auto* value = object.if_contains(name);
    // A member that is present but not a string, such as a bare number, counts as missing, so the
    // whole marker is refused.
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string(value->as_string());
}

}  // namespace

Result<void, UpdateError> writeInstallMarker(const std::filesystem::path& staging,
                                             const InstallMarker& marker) {
    const boost::json::object object{
        {"bundle", marker.bundleName},
        {"newBuild", std::to_string(marker.newBuild)},
        {"newVersion", marker.newVersion},
        {"oldBuild", std::to_string(marker.oldBuild)},
    };
    if (auto written =
            replaceFileDurably(staging / installMarkerFileName, boost::json::serialize(object));
        !written) {
        const int error = written.error();
        // A full disk or an exhausted quota becomes noSpace with no text; any other error carries
        // its g_strerror text.
        if (error == ENOSPC || error == EDQUOT)
            return Failure{UpdateError::make(UpdateError::Kind::noSpace)};
        return Failure{UpdateError::make(UpdateError::Kind::installFailed, g_strerror(error))};
    }
    return {};
}

std::optional<InstallMarker> readInstallMarker(const std::filesystem::path& staging) {
    std::ifstream in(staging / installMarkerFileName, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Reading one byte past the limit separates a 4096-byte file, which is kept, from a larger
    // one, which yields 4097 bytes and is refused.
    std::string text(markerLimit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > markerLimit)
        return std::nullopt;
    boost::system::error_code error;
    const auto value = boost::json::parse(text, error);
    if (error || !value.is_object())
        return std::nullopt;
    const auto& object = value.as_object();
    const auto bundle = stringMember(object, "bundle");
    const auto newBuild = stringMember(object, "newBuild");
    const auto newVersion = stringMember(object, "newVersion");
    const auto oldBuild = stringMember(object, "oldBuild");
    if (!bundle || !newBuild || !newVersion || !oldBuild)
        return std::nullopt;
    const auto parsedNew = parseBuildNumber(*newBuild);
    const auto parsedOld = parseBuildNumber(*oldBuild);
    // The name must be a plain folder name beside the staging folder.
    if (!parsedNew || !parsedOld || bundle->empty() || *bundle == "." || *bundle == ".." ||
        bundle->find('/') != std::string::npos)
        return std::nullopt;
    return InstallMarker{*bundle, *parsedNew, *newVersion, *parsedOld};
}

}  // namespace tessary::updates
