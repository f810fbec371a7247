/*
 * Merges the snapshots of every open project into one "all" view. Each item is copied and tagged
 * with its project unless it already names one; general agents get ids qualified by their
 * project's key so that two projects' generals cannot clash. Waiting entries are rebuilt to point
 * at the project they came from, and the view's notes say whether any project is open.
 */
#include "AllProjectsView.h"

#include "Hash.h"

namespace tessary::engine {

// For example "general:ada" in a project rooted at /work/alpha becomes "general:ada@" followed by
// that root's projectKey.
std::string generalIdInAllView(std::string_view id, const std::string& root) {
    // A general already qualified by its engine keeps its id.
    if (id.find('@') != std::string_view::npos)
        return std::string(id);
    return std::string(id) + "@" + projectKey(root);
}

std::vector<model::DesktopSnapshot::WaitingItem> waitingIn(const RegisteredProject& project,
                                                           const model::DesktopSnapshot& content) {
    std::vector<model::DesktopSnapshot::WaitingItem> waiting;
    for (const auto& entry : content.waitingOnYou()) {
        // A workspace file's scripted `waiting` may name other folders; the
        // list here speaks for this project only.
        waiting.push_back({entry.id, entry.title, project.root, project.name});
    }
    return waiting;
}

model::DesktopSnapshot buildAllProjectsView(const std::vector<ProjectWorkspace>& openProjects) {
    model::DesktopSnapshot view;
    view.repo.root = "";
    view.repo.name = std::string(allProjectsName);
    view.scope = "all";
    std::vector<model::DesktopSnapshot::WaitingItem> waiting;
    for (const auto& [project, workspace] : openProjects) {
        const model::DesktopItem::ProjectRef ref{project.root, project.name};
        const auto& content = workspace.content;
        // Items are taken by value, so the tagging and renaming touch only the view, never the
        // projects' own workspaces.
        for (auto item : content.humans) {
            if (!item.project)
                item.project = ref;
            view.humans.push_back(std::move(item));
        }
        for (auto item : content.agents) {
            if (!item.project)
                item.project = ref;
            // Only generals with the "general:" prefix are renamed; the insight's itemId follows
            // so it still matches its item.
            if (item.isGeneral() && item.id.starts_with("general:")) {
                item.id = generalIdInAllView(item.id, project.root);
                item.insight.itemId = item.id;
            }
            view.agents.push_back(std::move(item));
        }
        auto here = waitingIn(project, content);
        waiting.insert(waiting.end(), std::make_move_iterator(here.begin()),
                       std::make_move_iterator(here.end()));
    }
    view.waiting = std::move(waiting);
    view.notes = {openProjects.empty() ? "No project is open. Open a folder to start."
                                       : "Every open project at a glance."};
    return view;
}

}  // namespace tessary::engine
