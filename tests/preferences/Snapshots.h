#pragma once

// Small workspace snapshots for the needs-you tests.

#include <string>
#include <vector>

#include "model/DesktopSnapshot.h"

namespace tessary::testing {

using WaitingItem = model::DesktopSnapshot::WaitingItem;

inline WaitingItem waitingItem(const std::string& id, const std::string& projectName = "alpha") {
    return {id, "Look at " + id, "/work/" + projectName, projectName};
}

// A snapshot whose waiting list holds one item per id.
inline model::DesktopSnapshot waitingSnapshot(const std::vector<std::string>& ids) {
    model::DesktopSnapshot snapshot;
    snapshot.repo = {"/work/alpha", "alpha", std::nullopt, std::nullopt};
    auto& waiting = snapshot.waiting.emplace();
    for (const auto& id : ids)
        waiting.push_back(waitingItem(id));
    return snapshot;
}

inline model::DesktopSnapshot::Project project(const std::string& name, std::optional<bool> open) {
    model::DesktopSnapshot::Project p;
    p.root = "/work/" + name;
    p.name = name;
    p.open = open;
    return p;
}

}  // namespace tessary::testing
