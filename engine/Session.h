#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ProjectState.h"
#include "ProjectsRegistry.h"
#include "Workspace.h"
#include "core/Result.h"

namespace tessary::engine {

struct SessionSettings {
    std::optional<std::filesystem::path> home;  // TESSARY_HOME, when it could be made
    TimePoint startedAt;
    std::chrono::milliseconds jobDuration;  // how long a demo job runs
};

struct ActionReply {
    model::DesktopResult result;
    model::DesktopSnapshot snapshot;
};

// One `tessary desktop` run: which project (or all of them) the app looks at,
// the projects registry, and what actions changed in each project. Every
// answer is built afresh from the folders, the workspace files and the
// clock, so an edit to a workspace file shows on the next snapshot.
class Session {
  public:
    Session(SessionSettings settings, std::string_view startFolder);

    [[nodiscard]] Result<model::DesktopSnapshot, EngineError> snapshot();
    [[nodiscard]] Result<ActionReply, EngineError> runAction(std::string_view actionId,
                                                             std::optional<std::string_view> text);
    // A folder path, or "all" for the all-projects view.
    [[nodiscard]] Result<model::DesktopSnapshot, EngineError> openProject(std::string_view repo);
    [[nodiscard]] Result<model::DesktopSnapshot, EngineError> closeProject(std::string_view repo);

  private:
    struct Built {
        RegisteredProject project;
        Workspace workspace;
    };

    // Whether building a demo workspace also writes its pages and doctrines:
    // only for what is shown, not for the counts of other projects.
    enum class DemoFiles { write, leave };
    [[nodiscard]] Result<Built, EngineError> build(const RegisteredProject& project,
                                                   DemoFiles files);
    [[nodiscard]] Result<model::DesktopSnapshot, EngineError> folderSnapshot(
        const std::string& root);
    [[nodiscard]] Result<model::DesktopSnapshot, EngineError> allSnapshot();
    // Every registered project as the `projects` list shows it, and what
    // waits on the user across the open ones (and the one on view).
    struct Survey {
        std::vector<model::DesktopSnapshot::Project> projects;
        std::vector<model::DesktopSnapshot::WaitingItem> waiting;
    };
    [[nodiscard]] Survey survey(const std::vector<RegisteredProject>& projects);
    [[nodiscard]] RegisteredProject entryFor(const std::string& root);
    // Whether `root` is the engine's own home: the workspace with no folder,
    // which the app opens before the user has chosen one. It is no project:
    // it is never registered, and it offers nothing to do but choosing.
    [[nodiscard]] bool isHome(const std::string& root) const;
    [[nodiscard]] model::DesktopSnapshot homeSnapshot(const std::string& root);
    void stamp(model::DesktopSnapshot& snapshot) const;

    SessionSettings settings_;
    ProjectsRegistry registry_;
    // The folder the app looks at; absent while it looks at all projects.
    std::optional<std::string> current_;
    std::map<std::string, ProjectState, std::less<>> states_;
};

}  // namespace tessary::engine
