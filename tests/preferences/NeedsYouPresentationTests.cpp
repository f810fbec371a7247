// Notification titles and launcher badge labels.

#include <gtest/gtest.h>

#include "Snapshots.h"
#include "preferences/NeedsYouPresentation.h"

namespace tessary {
namespace {

using preferences::badgeLabel;
using preferences::needsYouTitle;
using testing::project;

TEST(NeedsYouPresentationTest, TitleNamesTheProjectOnlyWhenSeveralAreOpen) {
    using List = std::vector<model::DesktopSnapshot::Project>;
    using Projects = std::optional<List>;
    const std::pair<Projects, const char*> cases[] = {
        {std::nullopt, "Needs you"},
        {List{}, "Needs you"},
        {List{project("alpha", true)}, "Needs you"},
        {List{project("alpha", true), project("beta", false)}, "Needs you"},
        {List{project("alpha", true), project("beta", std::nullopt)}, "Needs you"},
        {List{project("alpha", true), project("beta", true)}, "Needs you \u00B7 beta"},
    };
    for (const auto& [projects, expected] : cases) {
        auto snapshot = testing::waitingSnapshot({});
        snapshot.projects = projects;
        EXPECT_EQ(needsYouTitle(snapshot, testing::waitingItem("x", "beta")), expected)
            << (projects ? projects->size() : 0) << " projects";
    }
}

TEST(NeedsYouPresentationTest, BadgeLabelStopsAt99Plus) {
    const std::pair<std::size_t, std::optional<std::string>> cases[] = {
        {0, std::nullopt}, {1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {120, "99+"},
    };
    for (const auto& [count, label] : cases)
        EXPECT_EQ(badgeLabel(count), label) << count;
}

}  // namespace
}  // namespace tessary
