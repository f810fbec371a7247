/*
 * Implements the snapshot's two lookups; both only read the snapshot and never change it.
 */
#include "model/DesktopSnapshot.h"

namespace tessary::model {

std::vector<DesktopSnapshot::WaitingItem> DesktopSnapshot::waitingOnYou() const {
    if (waiting)
        return *waiting;
    std::vector<WaitingItem> items;
    for (const auto& human : humans) {
        if (human.status == "Note")
            continue;
        // Each fallback item takes this snapshot's repository root and name as its project.
        items.push_back({human.id, human.title, repo.root, repo.name});
    }
    return items;
}

const DesktopAction* DesktopSnapshot::findAction(std::string_view id) const {
    const auto in = [id](const std::vector<DesktopAction>& list) -> const DesktopAction* {
        for (const auto& action : list)
            if (action.id == id)
                return &action;
        return nullptr;
    };
    // The first match in the search order wins, so an id repeated across lists resolves to the
    // earliest list. The returned pointer refers into this snapshot's vectors, so it must not be
    // kept after the snapshot is destroyed or those vectors change.
    if (const auto* found = in(actions))
        return found;
    for (const auto* group : {&humans, &agents})
        for (const auto& item : *group)
            if (const auto* found = in(item.actions))
                return found;
    for (const auto& pattern : patterns)
        if (const auto* found = in(pattern.actions))
            return found;
    for (const auto& connector : connectors)
        if (const auto* found = in(connector.actions))
            return found;
    return nullptr;
}

}  // namespace tessary::model
