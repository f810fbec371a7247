#pragma once

// The bundle's information values, read from <bundle>/Resources/Info.json:
// the display name, the version and the update configuration. Only string
// values are kept; a value of any other type counts as absent.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::core {

struct BundleInfo {
    std::map<std::string, std::string, std::less<>> strings;

    // The values of <bundleDirectory>/Resources/Info.json. A missing or
    // unreadable file, or one that is not a JSON object, gives no values: the
    // app then runs as a development build without updates.
    [[nodiscard]] static BundleInfo load(const std::filesystem::path& bundleDirectory);

    // The string values of an Info.json text.
    [[nodiscard]] static BundleInfo parse(std::string_view json);

    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;

    // "CFBundleShortVersionString", or "development" without one.
    [[nodiscard]] std::string version() const;
    // "CFBundleDisplayName", or "Tessary" without one.
    [[nodiscard]] std::string displayName() const;
};

}  // namespace tessary::core
