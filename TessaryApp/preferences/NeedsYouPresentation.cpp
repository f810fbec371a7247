/*
 * Builds the needs-you notification's title and body, cutting each to its limit with the grapheme
 * text helpers.
 */
#include "preferences/NeedsYouPresentation.h"

#include <algorithm>

#include "integrations/GraphemeText.h"

namespace tessary::preferences {

std::string needsYouTitle(const model::DesktopSnapshot& snapshot,
                          const model::DesktopSnapshot::WaitingItem& item) {
    // A missing project list counts as none open, so the plain title is used; two or more open
    // projects give "Needs you · " and the item's project name.
    const auto openProjects =
        snapshot.projects ? std::count_if(snapshot.projects->begin(), snapshot.projects->end(),
                                          [](const auto& project) { return project.open == true; })
                          : 0;
    if (openProjects > 1)
        return integrations::composedText({"Needs you \u00B7 ", item.projectName},
                                          notificationTitleLimit);
    return "Needs you";
}

std::string needsYouBody(const model::DesktopSnapshot::WaitingItem& item) {
    return integrations::shortenedText(item.title, notificationBodyLimit);
}

}  // namespace tessary::preferences
