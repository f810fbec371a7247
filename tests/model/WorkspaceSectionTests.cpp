/*
 * Checks the mapping between WorkspaceSection values and their titles. sectionFromText accepts
 * only the exact title, with case, spacing and every byte significant. allSections lists each
 * section in page order, and sectionText and sectionFromText invert each other for each one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "model/WorkspaceSection.h"

namespace tessary::model {
namespace {

// The last case is five bytes ending in a NUL, so a comparison that stopped at the terminator
// would wrongly match "Work".
TEST(WorkspaceSection, FromTextMatchesExactly) {
    const struct {
        std::string_view text;
        std::optional<WorkspaceSection> section;
    } cases[] = {
        {"Work", WorkspaceSection::work},
        {"Generals", WorkspaceSection::generals},
        {"Patterns", WorkspaceSection::patterns},
        {"Connectors", WorkspaceSection::connectors},
        {"How to", WorkspaceSection::howTo},
        {"Settings", WorkspaceSection::settings},
        {"how to", std::nullopt},
        {"HowTo", std::nullopt},
        {"howTo", std::nullopt},
        {"Work ", std::nullopt},
        {" Work", std::nullopt},
        {"work", std::nullopt},
        {"", std::nullopt},
        {std::string_view("Work\0", 5), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sectionFromText(c.text), c.section) << c.text;
}

TEST(WorkspaceSection, AllSectionsInPageOrderAndTextRoundTrips) {
    const std::string_view titles[] = {"Work",       "Generals", "Patterns",
                                       "Connectors", "How to",   "Settings"};
    // Checking the size first keeps titles[i] in range inside the loop.
    ASSERT_EQ(allSections.size(), std::size(titles));
    for (std::size_t i = 0; i < allSections.size(); ++i) {
        EXPECT_EQ(sectionText(allSections[i]), titles[i]);
        EXPECT_EQ(sectionFromText(sectionText(allSections[i])), allSections[i]);
    }
}

}  // namespace
}  // namespace tessary::model
