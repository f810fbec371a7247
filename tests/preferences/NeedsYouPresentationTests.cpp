// Notification titles and bodies.

#include <gtest/gtest.h>

#include "Snapshots.h"
#include "preferences/NeedsYouPresentation.h"

namespace tessary {
namespace {

using preferences::needsYouBody;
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

std::string repeated(std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(NeedsYouPresentationTest, LongTextsAreCutAtWholeCharactersWithAnEllipsis) {
    const std::string ellipsis = "\u2026";
    // A family (four people joined by zero-width joiners), an accented letter
    // written as e and a combining accent, and a flag: one character each.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string accented = "e\u0301";
    const std::string flag = "\U0001F1EB\U0001F1F7";
    struct Case {
        const char* name;
        std::string title;
        std::string body;
    };
    const Case cases[] = {
        {"short", "Review the billing change", "Review the billing change"},
        {"exactly the limit", repeated("x", 300), repeated("x", 300)},
        {"one past the limit", repeated("x", 301), repeated("x", 299) + ellipsis},
        {"five megabytes", repeated("x", 5 << 20), repeated("x", 299) + ellipsis},
        {"joined emoji", repeated(family, 400), repeated(family, 299) + ellipsis},
        {"combining accents", repeated(accented, 301), repeated(accented, 299) + ellipsis},
        {"flags after a word", "Ship " + repeated(flag, 400),
         "Ship " + repeated(flag, 294) + ellipsis},
        {"many bytes, few characters", repeated(family, 300), repeated(family, 300)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(needsYouBody({"id", c.title, "/work/alpha", "alpha"}), c.body) << c.name;

    auto snapshot = testing::waitingSnapshot({});
    snapshot.projects = {{project("alpha", true), project("beta", true)}};
    const std::string title =
        needsYouTitle(snapshot, {"id", "t", "/work/beta", repeated(accented, 500)});
    EXPECT_EQ(title, "Needs you \u00B7 " + repeated(accented, 100 - 1 - 12) + ellipsis);
}

}  // namespace
}  // namespace tessary
