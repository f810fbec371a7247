/*
 * Holds the small builders every demo part uses and the entry point that assembles the demo
 * workspace. buildDemoWorkspace copies the project's repository facts into the content, then calls
 * each add function in turn on the same workspace. Each one appends its content and stores
 * behaviours keyed by action id. The builders are plain value constructors; replies is does with
 * the acknowledge effect and an empty subject.
 */
#include "DemoWorkspace.h"

#include "DemoParts.h"

namespace tessary::engine {

namespace demo {

model::DesktopAction action(std::string id, std::string label, std::string kind) {
    model::DesktopAction made;
    made.id = std::move(id);
    made.label = std::move(label);
    made.kind = std::move(kind);
    return made;
}

model::DesktopResult says(std::string message, std::optional<std::string> url) {
    model::DesktopResult result;
    result.message = std::move(message);
    result.url = std::move(url);
    return result;
}

Behaviour does(Effect effect, std::string subject, std::optional<model::DesktopResult> result) {
    Behaviour behaviour;
    behaviour.effect = effect;
    behaviour.subject = std::move(subject);
    behaviour.result = std::move(result);
    return behaviour;
}

Behaviour replies(model::DesktopResult result) {
    return does(Effect::acknowledge, {}, std::move(result));
}

// Appends a dash and the project key: id "task" with project key "k1" gives "task-k1".
std::string scoped(std::string_view id, const DemoContext& context) {
    return std::string(id) + "-" + context.project.key;
}

// Counts back from addedAt rather than the current time, so the text stays the same across
// snapshots. A negative count gives a time after addedAt.
std::string minutesBefore(const DemoContext& context, int minutes) {
    return isoText(context.project.addedAt - std::chrono::minutes(minutes));
}

}  // namespace demo

Workspace buildDemoWorkspace(const DemoContext& context) {
    Workspace workspace;
    auto& content = workspace.content;
    content.repo.root = context.project.root;
    content.repo.name = context.project.name;
    content.repo.branch = context.project.git.branch;
    content.repo.slug = context.project.git.slug;
    // The order matters only for reading: workspace actions first, so the
    // setup step's action exists before anything refers to it.
    demo::addWorkspaceActions(workspace, context);
    demo::addGenerals(workspace, context);
    demo::addHumans(workspace, context);
    demo::addPatterns(workspace, context);
    demo::addConnectors(workspace, context);
    demo::addAgentEngines(workspace, context);
    demo::addFreeForm(workspace, context);
    return workspace;
}

}  // namespace tessary::engine
