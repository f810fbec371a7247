/*
 * Reads the bundle's Info.json into a map of its top-level string members and answers lookups,
 * with fixed fallbacks for the version and the display name.
 */
#include "core/BundleInfo.h"

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>

namespace tessary::core {

BundleInfo BundleInfo::load(const std::filesystem::path& bundleDirectory) {
    // Opened in binary mode so the JSON text is read byte for byte.
    std::ifstream file(bundleDirectory / "Resources" / "Info.json", std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str());
}

BundleInfo BundleInfo::parse(std::string_view json) {
    boost::system::error_code error;
    // The error_code form of parse reports malformed JSON instead of throwing, and then the empty
    // info is returned.
    const auto value = boost::json::parse(json, error);
    BundleInfo info;
    if (error || !value.is_object())
        return info;
    // Numbers, booleans, arrays and nested objects are skipped, so string() reports them as
    // absent.
    for (const auto& member : value.get_object())
        if (const auto* text = member.value().if_string())
            info.strings.emplace(std::string(member.key()), std::string(*text));
    return info;
}

std::optional<std::string> BundleInfo::string(std::string_view key) const {
    // The map's std::less<> lets find take the string_view without building a std::string.
    const auto found = strings.find(key);
    if (found == strings.end())
        return std::nullopt;
    return found->second;
}

std::string BundleInfo::version() const {
    return string("CFBundleShortVersionString").value_or("development");
}

std::string BundleInfo::displayName() const {
    return string("CFBundleDisplayName").value_or("Tessary");
}

}  // namespace tessary::core
