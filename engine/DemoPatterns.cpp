/*
 * Builds the two patterns the demo workspace offers, one ready to use and one held back until a
 * connector is linked, and appends them to the workspace's pattern list. Each pattern carries a
 * playbook whose path lies under the engine's home folder when one is known, and is a bare
 * relative path otherwise. Only the ready pattern gets an action. Its behaviour, which only
 * answers, is stored in the workspace's behaviour map under that action's id, so the runner finds
 * it when the app triggers the action.
 */
#include <boost/json.hpp>

#include "DemoParts.h"
#include "DemoPaths.h"

namespace tessary::engine::demo {

namespace {

// With a home folder the path is absolute and comes from playbookFile. Without one it is relative,
// e.g. "playbooks/review-loop.md". writeDemoFiles only accepts absolute paths, so it never writes
// a relative playbook.
std::string playbookPath(const DemoContext& context, std::string_view pattern) {
    if (context.home)
        return playbookFile(*context.home, pattern).string();
    return "playbooks/" + std::string(pattern) + ".md";
}

model::DesktopPattern reviewLoop(Workspace& workspace, const DemoContext& context) {
    model::DesktopPattern pattern;
    pattern.id = "review-loop";
    pattern.name = "Review loop";
    pattern.description =
        "One soldier writes, another reviews, and you are asked only when they disagree.";
    pattern.ready = true;
    pattern.psw = {"Agents' changes reach you unreviewed.",
                   "Pair every writing soldier with a reviewing one.",
                   "How often the two disagree."};
    // The behaviour is keyed by the same id as the action, which is what links the two when the
    // app triggers it.
    auto use = action("pattern-review-loop-use", "Use on the next order", "pattern");
    pattern.actions.push_back(use);
    workspace.behaviours[use.id] =
        replies(says("Your generals will use the review loop on their next order."));

    model::DesktopPattern::Playbook playbook;
    playbook.text =
        "# Review loop\n\n1. A soldier writes the change on its own branch.\n"
        "2. A second soldier reviews it against the general's orders.\n"
        "3. When they disagree twice, the general asks you.\n";
    playbook.path = playbookPath(context, pattern.id);
    playbook.shipped = true;
    // Only a raised project names a general as carrying the playbook; otherwise carriedBy keeps
    // its default.
    if (context.project.raised)
        playbook.carriedBy = {"atlas"};
    playbook.needs = std::vector<std::string>{"git", "two agent engines"};
    // Free-form JSON built from Boost.JSON initializer lists: the two key/value pairs become an
    // object holding a steps array and a reviewer count of 1.
    playbook.boxes = model::JSONValue(boost::json::value{
        {"steps", boost::json::array{"write", "review", "ask"}}, {"reviewers", 1}});
    pattern.playbook = playbook;
    return pattern;
}

model::DesktopPattern releaseTrain(const DemoContext& context) {
    model::DesktopPattern pattern;
    pattern.id = "release-train";
    pattern.name = "Release train";
    pattern.description =
        "A general gathers finished issues into a weekly release and writes its notes.";
    // A pattern that is not ready gets a reason and no actions, so the app has nothing to trigger
    // on it.
    pattern.ready = false;
    pattern.reason = "Connect Linear first: the release train reads its issues.";
    pattern.psw = {"Releases go out irregularly and without notes.",
                   "Cut a release every week from the issues marked done.",
                   "Issues marked done without a merged change."};
    model::DesktopPattern::Playbook playbook;
    playbook.text =
        "# Release train\n\nEvery Monday, gather the issues marked done, check each has "
        "a merged change, and draft the release notes.\n";
    playbook.path = playbookPath(context, pattern.id);
    playbook.shipped = true;
    playbook.needs = std::vector<std::string>{"Linear"};
    pattern.playbook = playbook;
    return pattern;
}

}  // namespace

// The list keeps push order, review loop first. Only reviewLoop takes the workspace, because only
// it registers a behaviour.
void addPatterns(Workspace& workspace, const DemoContext& context) {
    workspace.content.patterns.push_back(reviewLoop(workspace, context));
    workspace.content.patterns.push_back(releaseTrain(context));
}

}  // namespace tessary::engine::demo
