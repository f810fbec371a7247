#pragma once

#include <string>
#include <vector>

#include "ProjectsRegistry.h"
#include "Workspace.h"

namespace tessary::engine {

// The all-projects view carries no folder of its own: its `repo.root` is
// empty, which tells the app to keep the folder it has, and its name says
// what it shows.
inline constexpr std::string_view allProjectsName = "All projects";

struct ProjectWorkspace {
    RegisteredProject project;
    Workspace workspace;
};

// One view over every open project: their human and agent items, each
// marked with its project, and `waiting` holding what waits on the user in
// any of them. Generals keep their name and gain "@" and the project's key,
// so two projects' generals of the same name stay apart.
[[nodiscard]] model::DesktopSnapshot buildAllProjectsView(
    const std::vector<ProjectWorkspace>& openProjects);

// What waits on the user in one project, each item marked with that project.
[[nodiscard]] std::vector<model::DesktopSnapshot::WaitingItem> waitingIn(
    const RegisteredProject& project, const model::DesktopSnapshot& content);

// The id a general of the project carries in the all-projects view.
[[nodiscard]] std::string generalIdInAllView(std::string_view id, const std::string& root);

}  // namespace tessary::engine
