/*
 * Fills in the demo workspace's agent engines and its free-form sections. Engines come from a
 * fixed table. Each becomes a desktop engine with a "Check again" action, whose behaviour, stored
 * under the action's id, only replies with the engine's name and detail. The free-form sections
 * are JSON values whose times and contents derive from the context alone, so the same folder gives
 * the same text on every snapshot.
 */
#include <boost/json.hpp>

#include "DemoParts.h"

namespace tessary::engine::demo {

namespace {

// One row of the fixed engine table. Its string_view fields point at literals and are copied into
// strings when an engine is built.
struct EngineProfile {
    std::string_view id, name, state, detail;
    bool configured;
};

constexpr EngineProfile engineProfiles[] = {
    {"codex", "Codex", "ready", "Signed in; runs in the terminal.", true},
    {"claude-code", "Claude Code", "ready", "Signed in; runs in the terminal.", true},
    {"antigravity", "Antigravity", "missing", "Not installed on this computer.", false},
};

}  // namespace

// Every engine gets the same checkedAt, taken from the context's engineStartedAt. The assignment
// at the end replaces whatever engines the workspace held before.
void addAgentEngines(Workspace& workspace, const DemoContext& context) {
    std::vector<model::DesktopEngine> engines;
    for (const auto& profile : engineProfiles) {
        model::DesktopEngine engine;
        engine.id = std::string(profile.id);
        engine.name = std::string(profile.name);
        engine.state = std::string(profile.state);
        engine.detail = std::string(profile.detail);
        engine.checkedAt = isoText(context.engineStartedAt);
        engine.configured = profile.configured;
        // The action id wraps the engine's id: an id of "x" gives "engine-x-check".
        auto check = action("engine-" + engine.id + "-check", "Check again", "engine");
        engine.actions.push_back(check);
        // The reply joins name and detail with ": ", so it repeats the detail shown on the engine.
        workspace.behaviours[check.id] = replies(says(engine.name + ": " + engine.detail));
        engines.push_back(std::move(engine));
    }
    workspace.content.engines = std::move(engines);
}

void addFreeForm(Workspace& workspace, const DemoContext& context) {
    namespace json = boost::json;
    const bool raised = context.project.raised;
    auto& content = workspace.content;
    // lastContact is one minute before the folder was added, not one minute before now.
    content.reach = model::JSONValue(json::value{{"surfaces", json::array{"desktop", "terminal"}},
                                                 {"notifications", true},
                                                 {"lastContact", minutesBefore(context, 1)}});
    json::array columns;
    // A project that has not been raised gets a board whose column list is empty.
    if (raised) {
        columns.push_back(
            json::object{{"title", "Marching"}, {"items", json::array{"general:atlas"}}});
        columns.push_back(
            json::object{{"title", "Resting"}, {"items", json::array{"general:beacon"}}});
    }
    content.board =
        model::JSONValue(json::value{{"columns", std::move(columns)}, {"filter", nullptr}});
    content.tools = model::JSONValue(
        json::value{{"detected", json::array{"git", "node"}}, {"missing", json::array{"gh"}}});
    content.account =
        model::JSONValue(json::value{{"name", "Demo user"}, {"plan", "demo"}, {"email", nullptr}});
    // First run counts as done exactly when the project is raised; the connector step is always
    // false here.
    content.firstRun = model::JSONValue(json::value{
        {"done", raised},
        {"steps", json::array{json::object{{"id", "raise-general"}, {"done", raised}},
                              json::object{{"id", "connect-linear"}, {"done", false}}}}});
}

}  // namespace tessary::engine::demo
