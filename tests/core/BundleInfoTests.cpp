/*
 * Checks that BundleInfo keeps only string values from a JSON object, falling back to
 * "development" for the version and "Tessary" for the display name when a key is missing or holds
 * something else. load reads Resources/Info.json under the given bundle folder, and a missing file
 * gives an empty set of strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/BundleInfo.h"

namespace tessary::core {
namespace {

TEST(BundleInfo, KeepsOnlyStringValues) {
    struct Case {
        const char* json;
        const char* version;
        const char* name;
    };
    // Numbers, null and arrays are ignored as values, a top-level array is not read as keys, and
    // unparsable or empty text gives the defaults rather than an error.
    const Case cases[] = {
        {R"({"CFBundleShortVersionString":"1.4.2","CFBundleDisplayName":"Tessary Beta"})", "1.4.2",
         "Tessary Beta"},
        {R"({"CFBundleShortVersionString":1.4})", "development", "Tessary"},
        {R"({"CFBundleShortVersionString":null,"CFBundleDisplayName":["x"]})", "development",
         "Tessary"},
        {R"(["CFBundleShortVersionString","1.0"])", "development", "Tessary"},
        {"not json", "development", "Tessary"},
        {"", "development", "Tessary"},
    };
    for (const auto& c : cases) {
        const auto info = BundleInfo::parse(c.json);
        EXPECT_EQ(info.version(), c.version) << c.json;
        EXPECT_EQ(info.displayName(), c.name) << c.json;
    }
}

TEST(BundleInfo, LoadsResourcesInfoJsonOfTheBundleFolder) {
    // The test's random seed in the folder name keeps runs with different seeds apart.
    const auto bundle =
        std::filesystem::temp_directory_path() /
        ("tessary-bundle-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(bundle / "Resources");
    std::ofstream(bundle / "Resources" / "Info.json")
        << R"({"CFBundleShortVersionString":"2.0","TessaryUpdatePublicKey":"abc"})";

    const auto info = BundleInfo::load(bundle);
    EXPECT_EQ(info.version(), "2.0");
    EXPECT_EQ(info.string("TessaryUpdatePublicKey"), "abc");
    // A key absent from the file yields nullopt, not an empty string.
    EXPECT_EQ(info.string("TessaryUpdateFeedURL"), std::nullopt);
    EXPECT_TRUE(BundleInfo::load(bundle / "missing").strings.empty());
    std::filesystem::remove_all(bundle);
}

}  // namespace
}  // namespace tessary::core
