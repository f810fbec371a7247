/*
 * Fills a demo workspace's actions, wakes, setup step and notes, and stores in
 * workspace.behaviours the behaviour that answers each action, keyed by the same id the action
 * carries, so every pushed action needs its matching entry. What appears depends on the context:
 * the new-conversation link only when the root and prompt pass the link checks, the repository
 * link only with a git web URL, and either a setup step before a general is raised or wakes after
 * it, never both.
 */
#include "DeepLink.h"
#include "DemoParts.h"

namespace tessary::engine::demo {

namespace {

// A harmless stand-in for an agent's sign-in: it shows what the hand-off
// carried and leaves the user in their own shell.
constexpr std::string_view signInScript =
    "printf '%s\\n' 'Tessary demo: this terminal stands in for an agent sign-in.' "
    "\"Working folder: $PWD\" \"CODEX_HOME=${CODEX_HOME:-unset}\" "
    "\"CLAUDE_CONFIG_DIR=${CLAUDE_CONFIG_DIR:-unset}\"; exec \"${SHELL:-/bin/sh}\" -i";

// Runs the sign-in script through "/bin/sh -c" in the project's root, with an environment map
// whose nullopt values mark variables to remove rather than set.
model::DesktopResult::Handoff signInHandoff(const DemoContext& context) {
    model::DesktopResult::Handoff handoff;
    handoff.executable = "/bin/sh";
    handoff.arguments = {"-c", std::string(signInScript)};
    handoff.cwd = context.project.root;
    std::map<std::string, std::optional<std::string>> environment;
    // Without a home folder this variable is simply absent from the map, which is not the same as
    // the nullopt entry on the next line.
    if (context.home)
        environment["CODEX_HOME"] = (*context.home / "codex").string();
    environment["CLAUDE_CONFIG_DIR"] = std::nullopt;  // unset: use the agent's own default
    handoff.environment = std::move(environment);
    return handoff;
}

}  // namespace

void addWorkspaceActions(Workspace& workspace, const DemoContext& context) {
    auto& content = workspace.content;

    // The scout's behaviour is the startJob effect under the same id the action carries.
    auto scout = action("send-scout", "Send a scout", "job");
    scout.requiresText = true;
    content.actions.push_back(scout);
    workspace.behaviours[scout.id] = does(Effect::startJob);

    content.actions.push_back(action("open-field-guide", "Read the field guide", "link"));
    auto guide = says("Opening the field guide in your browser.");
    guide.url = "https://example.com/tessary/field-guide";
    workspace.behaviours["open-field-guide"] = replies(guide);

    // The optional is empty when the root or the prompt fails the link checks, and then neither
    // the action nor its behaviour is added, so no link is offered that would be refused.
    if (auto link = claudeNewThreadLink(context.project.root,
                                        "Summarise what the generals did in this folder today.")) {
        content.actions.push_back(action("continue-in-claude", "Continue in Claude", "link"));
        auto result = says("Opening a new conversation in the Claude app.");
        result.url = *link;
        workspace.behaviours["continue-in-claude"] = replies(result);
    }

    content.actions.push_back(action("sign-in-codex", "Sign in to Codex", "handoff"));
    auto signIn = says("Finish signing in to Codex in the terminal.");
    signIn.handoff = signInHandoff(context);
    workspace.behaviours["sign-in-codex"] = replies(signIn);

    // Only offered when the project's git data carries a web URL.
    if (context.project.git.webURL) {
        content.actions.push_back(action("open-repository", "Open the repository page", "link"));
        auto page = says("Opening the repository page in your browser.");
        page.url = *context.project.git.webURL;
        workspace.behaviours["open-repository"] = replies(page);
    }

    // Before a general is raised, the setup step's actionID names the raise-general action added
    // just above, so the setup button triggers the raiseGeneral effect.
    if (!context.project.raised) {
        content.actions.push_back(action("raise-general", "Raise a general", "setup"));
        workspace.behaviours["raise-general"] = does(Effect::raiseGeneral);
        model::DesktopSnapshot::Setup setup;
        setup.title = "Raise your first general";
        setup.detail =
            "A general leads the agents in this folder: it plans a campaign, sends soldiers "
            "to do the work and asks you when it needs a decision.";
        setup.status = "Not started";
        setup.activity = "Waiting for you to raise a general.";
        setup.actionID = "raise-general";
        content.setup = setup;
    } else {
        // Wakes run once each by themselves, so their ids carry the folder's key:
        // the app remembers run ids across folders.
        struct WakeEntry {
            std::string_view id, label, cadence, done;
        };
        // These ids are bare; scoped() adds the context below, and the behaviour is keyed by that
        // scoped id.
        constexpr WakeEntry wakes[] = {
            {"wake-morning-report", "Morning report", "daily", "The morning report is filed."},
            {"wake-branch-sync", "Sync soldiers' branches", "hourly",
             "Soldiers' branches are in sync with the main branch."},
        };
        std::vector<model::DesktopAction> list;
        for (const auto& wake : wakes) {
            auto made = action(scoped(wake.id, context), std::string(wake.label), "wake");
            made.cadence = std::string(wake.cadence);
            // The acknowledgeWake effect is given the scoped id as well, so it refers to the id
            // the app sees.
            workspace.behaviours[made.id] =
                does(Effect::acknowledgeWake, made.id, says(std::string(wake.done)));
            list.push_back(std::move(made));
        }
        content.wakes = std::move(list);
    }

    // Assignment replaces any notes already in the content rather than adding to them.
    content.notes = {
        "This is the reference engine's demo workspace for " + context.project.name + ".",
        "Put a .tessary/workspace.json in the folder to describe a workspace of your own.",
    };
}

}  // namespace tessary::engine::demo
