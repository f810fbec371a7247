/*
 * Answers the app with a view of one folder or of all registered projects, rebuilt from disk on
 * each call. The session keeps the folder on view (none means the all-projects view), the projects
 * registry, and a ProjectState for each root that actions change. build loads a workspace file or
 * makes a demo workspace, then applies that root's state. snapshot picks folderSnapshot or
 * allSnapshot; runAction builds the target workspace, runs the action against its state, then
 * answers with a fresh snapshot. openProject and closeProject change the registry and the folder
 * on view before they answer.
 */
#include "Session.h"

#include <algorithm>
#include <iostream>

#include "ActionRunner.h"
#include "AllProjectsView.h"
#include "DemoWorkspace.h"
#include "Files.h"
#include "GeneralPages.h"
#include "Hash.h"
#include "WorkspaceFile.h"
#include "model/Codec.h"

namespace tessary::engine {

namespace {

// The name the app reads as "no folder": its title then names the app alone.
constexpr std::string_view noFolderName = "No folder";

// Reported for a folder on view that no longer resolves on disk; the message names the path as it
// is stored.
EngineError folderMissing(const std::string& root) {
    return {"folder_missing",
            "The folder " + root + " is not there any more. Open another folder in Tessary."};
}

// JSON carries only UTF-8 text, so a folder whose real path is not UTF-8 can
// be neither shown to the app nor kept in the projects list. `asked` is the
// path as the app or the command line named it, shown when it is UTF-8.
EngineError pathNotText(std::string_view asked) {
    // The asked path is named only when it is UTF-8, because the message itself travels as JSON.
    const std::string named =
        model::isValidUTF8(asked) ? "The folder " + std::string(asked) : std::string("A folder");
    return {"folder_name", named +
                               " has a real path that is not UTF-8 text, which Tessary cannot "
                               "show or remember. Rename the folder, then open it again."};
}

// Cleans a path without touching the disk: "/a/b/../c/" becomes "/a/c/" and then "/a/c", while "/"
// stays "/" because of the size check.
std::string normalizedPath(std::string_view path) {
    auto normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.ends_with('/'))
        normal.pop_back();
    return normal;
}

// Per-project figures for the projects list; each starts at zero, which is what a project that
// cannot be built shows.
struct Counts {
    std::int64_t generals = 0, needsYou = 0, marching = 0;
};

// Counts generals with isGeneral and counts as marching those whose details have the label
// "Marching in". needsYou is the size of waitingOnYou() over the whole snapshot. Example: two
// generals, one with that label, give generals 2 and marching 1.
Counts countsOf(const model::DesktopSnapshot& content) {
    Counts counts;
    for (const auto& item : content.agents) {
        if (!item.isGeneral())
            continue;
        ++counts.generals;
        const bool attached = std::any_of(item.details.begin(), item.details.end(),
                                          [](const auto& d) { return d.label == "Marching in"; });
        if (attached)
            ++counts.marching;
    }
    counts.needsYou = static_cast<std::int64_t>(content.waitingOnYou().size());
    return counts;
}

}  // namespace

// settings_ is declared before registry_, so it is already built when registry_ reads home and
// startedAt from it.
Session::Session(SessionSettings settings, std::string_view startFolder)
    : settings_(std::move(settings)), registry_(settings_.home, settings_.startedAt) {
    // Registration happens at construction only for a start folder that resolves; a folder that
    // does not resolve stays unregistered.
    if (const auto real = realDirectory(startFolder)) {
        current_ = *real;
        // A path that is not UTF-8 is not listed; every answer then says so.
        // The engine's home is no project either.
        if (model::isValidUTF8(*real) && !isHome(*real))
            (void)registry_.open(*real, Clock::now());
    } else {
        // Every answer says the folder is missing until the app opens another.
        std::error_code error;
        // current_ is still set, so folderSnapshot and runAction answer folder_missing rather than
        // falling back to the all-projects view.
        current_ = normalizedPath(std::filesystem::absolute(startFolder, error).string());
    }
}

// loadWorkspaceFile returns nothing when there is no file, which leads to the demo workspace; a
// file that exists but fails to load makes the whole build fail.
Result<Session::Built, EngineError> Session::build(const RegisteredProject& project,
                                                   DemoFiles files) {
    ProjectFacts facts{
        project.root,    project.name,  projectKey(project.root), readGitInfo(project.root),
        project.addedAt, project.raised};
    bool demo = false;
    std::optional<Workspace> workspace;
    if (auto file = loadWorkspaceFile(facts)) {
        if (!*file)
            return Failure{file->error()};
        workspace = std::move(*file).value();
    } else {
        workspace = buildDemoWorkspace({facts, settings_.home, settings_.startedAt});
        demo = true;
    }
    // A project no action has touched gets this empty state. find is used instead of operator[],
    // so building alone never adds entries to states_.
    static const ProjectState noState;
    const auto state = states_.find(project.root);
    applyState(*workspace, state == states_.end() ? noState : state->second, Clock::now());
    // Demo pages are written only when the caller asks and a home folder exists.
    if (demo && files == DemoFiles::write && settings_.home)
        writeDemoFiles(*workspace, *settings_.home);
    return Built{project, std::move(*workspace)};
}

// Returns a copy of the registry entry for this root. A root not yet listed is registered here, so
// viewing a folder also records it.
RegisteredProject Session::entryFor(const std::string& root) {
    for (auto& project : registry_.projects())
        if (project.root == root)
            return project;
    return registry_.open(root, Clock::now());
}

// readAt is the one field snapshotTag leaves out, so stamping the time never changes the tag.
void Session::stamp(model::DesktopSnapshot& snapshot) const {
    snapshot.readAt = isoText(Clock::now());
}

// Every project gets an entry, even when its folder is gone or its build fails; those show zero
// counts. Waiting items come only from projects that are open or on view. Builds here never write
// demo files.
Session::Survey Session::survey(const std::vector<RegisteredProject>& projects) {
    Survey found;
    for (const auto& project : projects) {
        Counts counts;
        // An exact string match against current_, which holds a real path or a normalized path.
        const bool shown = current_ && *current_ == project.root;
        if (realDirectory(project.root)) {
            if (auto built = build(project, DemoFiles::leave)) {
                counts = countsOf(built->workspace.content);
                if (project.open || shown) {
                    auto waiting = waitingIn(project, built->workspace.content);
                    found.waiting.insert(found.waiting.end(),
                                         std::make_move_iterator(waiting.begin()),
                                         std::make_move_iterator(waiting.end()));
                }
            }
        }
        model::DesktopSnapshot::Project entry;
        entry.root = project.root;
        entry.name = project.name;
        entry.generals = counts.generals;
        entry.current = shown;
        entry.open = project.open;
        entry.needsYou = counts.needsYou;
        entry.marching = counts.marching;
        found.projects.push_back(std::move(entry));
    }
    return found;
}

// The home folder is resolved again on each call and compared with root; without a home folder
// nothing is home.
bool Session::isHome(const std::string& root) const {
    if (!settings_.home)
        return false;
    const auto home = realDirectory(settings_.home->string());
    return home && *home == root;
}

// No workspace is built for home. Only the survey supplies its projects list and waiting items.
model::DesktopSnapshot Session::homeSnapshot(const std::string& root) {
    model::DesktopSnapshot snapshot;
    snapshot.repo.root = root;
    snapshot.repo.name = std::string(noFolderName);
    snapshot.notes = {
        "No folder is open. Choose the folder you work on, and Tessary runs its "
        "engine there."};
    auto known = survey(registry_.projects());
    snapshot.projects = std::move(known.projects);
    snapshot.waiting = std::move(known.waiting);
    stamp(snapshot);
    return snapshot;
}

// The checks run in order: missing, then not UTF-8, then home. Because home is handled before
// entryFor, home is never registered.
Result<model::DesktopSnapshot, EngineError> Session::folderSnapshot(const std::string& root) {
    if (!realDirectory(root))
        return Failure{folderMissing(root)};
    if (!model::isValidUTF8(root))
        return Failure{pathNotText(root)};
    if (isHome(root))
        return homeSnapshot(root);
    auto built = build(entryFor(root), DemoFiles::write);
    if (!built)
        return Failure{built.error()};
    auto snapshot = std::move(built->workspace.content);
    // `waiting` holds what waits on the user across the open projects, not
    // only this one, so the app can count and announce items of a project
    // that is not on view. A workspace file's own lists stand as written.
    if (!snapshot.projects || !snapshot.waiting) {
        // The survey builds every registered project, so it runs only when the workspace left at
        // least one of the two lists unset.
        auto known = survey(registry_.projects());
        if (!snapshot.projects)
            snapshot.projects = std::move(known.projects);
        if (!snapshot.waiting)
            snapshot.waiting = std::move(known.waiting);
    }
    stamp(snapshot);
    return snapshot;
}

// Only open projects whose folders exist are built. A failed build is logged with its code and
// left out, so one broken project does not fail the whole view.
Result<model::DesktopSnapshot, EngineError> Session::allSnapshot() {
    const auto projects = registry_.projects();
    std::vector<ProjectWorkspace> open;
    for (const auto& project : projects) {
        if (!project.open || !realDirectory(project.root))
            continue;
        auto built = build(project, DemoFiles::write);
        if (!built) {
            std::cerr << "tessary: left " << project.root
                      << " out of the all-projects view: " << built.error().code << "\n";
            continue;
        }
        open.push_back({project, std::move(built->workspace)});
    }
    auto snapshot = buildAllProjectsView(open);
    // The projects list covers every registered project, closed ones too; waiting stays as
    // buildAllProjectsView set it.
    snapshot.projects = survey(projects).projects;
    stamp(snapshot);
    return snapshot;
}

Result<model::DesktopSnapshot, EngineError> Session::snapshot() {
    return current_ ? folderSnapshot(*current_) : allSnapshot();
}

// The clock is read once, so the whole action sees one time. With a folder on view it goes through
// the same checks as folderSnapshot, and home offers no actions.
Result<ActionReply, EngineError> Session::runAction(std::string_view actionId,
                                                    std::optional<std::string_view> text) {
    const ActionRequest request{actionId, text, Clock::now(), settings_.jobDuration};
    std::optional<Built> target;
    if (current_) {
        if (!realDirectory(*current_))
            return Failure{folderMissing(*current_)};
        if (!model::isValidUTF8(*current_))
            return Failure{pathNotText(*current_)};
        if (isHome(*current_))
            return Failure{EngineError{"unknown_action",
                                       "No folder is open. Choose a folder, then try again."}};
        auto built = build(entryFor(*current_), DemoFiles::leave);
        if (!built)
            return Failure{built.error()};
        target = std::move(built).value();
    } else {
        // In the all-projects view the action belongs to whichever open
        // project offers it; the demo's item actions carry the project's key.
        for (const auto& project : registry_.projects()) {
            if (!project.open || !realDirectory(project.root))
                continue;
            auto built = build(project, DemoFiles::leave);
            if (!built)
                continue;
            const auto& workspace = built->workspace;
            if (findAnyAction(workspace.content, actionId) ||
                workspace.behaviours.contains(actionId)) {
                target = std::move(built).value();
                break;
            }
        }
        if (!target)
            return Failure{EngineError{
                "unknown_action", "This action is no longer available. Refresh and try again."}};
    }
    const std::string root = target->project.root;
    // operator[] creates the root's state on its first action, so later builds apply what the
    // action changed.
    auto run = engine::runAction(target->workspace, states_[root], request);
    if (!run)
        return Failure{run.error()};
    // The raised mark is stored in the registry, and build passes it on as project.raised.
    if (run->raisedGeneral)
        registry_.markRaised(root);
    // The snapshot is taken after the state and registry changes, so it shows the action's effect;
    // in the all-projects view it is the all-projects snapshot.
    auto fresh = snapshot();
    if (!fresh)
        return Failure{fresh.error()};
    return ActionReply{std::move(run->result), std::move(fresh).value()};
}

// "all" clears the folder on view. A relative path is refused before anything is resolved.
Result<model::DesktopSnapshot, EngineError> Session::openProject(std::string_view repo) {
    if (repo == "all") {
        current_.reset();
        return allSnapshot();
    }
    if (!repo.starts_with('/'))
        return Failure{EngineError{"bad_request", "Open a folder by its full path."}};
    const auto real = realDirectory(repo);
    if (!real)
        return Failure{
            EngineError{"not_found", "There is no folder at " + std::string(repo) + "."}};
    // The error names the path as asked, because the resolved path is not text.
    if (!model::isValidUTF8(*real))
        return Failure{pathNotText(repo)};
    // Home becomes the folder on view but is never registered.
    if (!isHome(*real))
        (void)registry_.open(*real, Clock::now());
    current_ = *real;
    return folderSnapshot(*real);
}

// Only a full path is accepted here; there is no "all" form for closing.
Result<model::DesktopSnapshot, EngineError> Session::closeProject(std::string_view repo) {
    if (!repo.starts_with('/'))
        return Failure{EngineError{"bad_request", "Close a folder by its full path."}};
    // A folder that was deleted can still be closed under the path it had.
    const std::string root = realDirectory(repo).value_or(normalizedPath(repo));
    if (!model::isValidUTF8(root))
        return Failure{pathNotText(repo)};
    // close returning false means no registered project has this root, and that is answered as
    // unknown_project.
    if (!registry_.close(root))
        return Failure{EngineError{"unknown_project", "Tessary has no project at " + root + "."}};
    if (current_ && *current_ == root) {
        // The app follows the snapshot's folder: show the next open project,
        // or every project when none is left open.
        current_.reset();
        // Picks the first open project still on disk, in registry order; if none is found,
        // current_ stays empty and the reply is the all-projects view.
        for (const auto& project : registry_.projects()) {
            if (project.open && realDirectory(project.root)) {
                current_ = project.root;
                break;
            }
        }
    }
    return snapshot();
}

}  // namespace tessary::engine
