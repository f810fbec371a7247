#pragma once

#include <filesystem>
#include <optional>

#include "Project.h"
#include "Workspace.h"

namespace tessary::engine {

struct DemoContext {
    ProjectFacts project;
    // Where generals' pages and doctrines and the playbooks are written;
    // without it the demo leaves those paths out.
    std::optional<std::filesystem::path> home;
    TimePoint engineStartedAt;  // connectors and agent engines were "checked" then
};

// The demo workspace of a folder that has no workspace file: generals with
// their soldiers, questions for the user, patterns, connectors, agent engines
// and actions of every kind the app handles. Its times are fixed relative to
// when the folder was added, so the same folder describes itself the same
// way on every snapshot. Pages are described, not written (see GeneralPages).
[[nodiscard]] Workspace buildDemoWorkspace(const DemoContext& context);

}  // namespace tessary::engine
