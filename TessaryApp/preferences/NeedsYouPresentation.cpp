#include "preferences/NeedsYouPresentation.h"

#include <algorithm>

namespace tessary::preferences {

std::string needsYouTitle(const model::DesktopSnapshot& snapshot,
                          const model::DesktopSnapshot::WaitingItem& item) {
    const auto openProjects =
        snapshot.projects ? std::count_if(snapshot.projects->begin(), snapshot.projects->end(),
                                          [](const auto& project) { return project.open == true; })
                          : 0;
    if (openProjects > 1)
        return "Needs you \u00B7 " + item.projectName;
    return "Needs you";
}

std::optional<std::string> badgeLabel(std::size_t waitingCount) {
    if (waitingCount == 0)
        return std::nullopt;
    if (waitingCount < 100)
        return std::to_string(waitingCount);
    return "99+";
}

}  // namespace tessary::preferences
