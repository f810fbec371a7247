/*
 * Builds four demo connectors, each in a different situation: connected with repository access,
 * connected with a chosen cloud project, missing an API key, and pending a device-code sign-in.
 * Each builder also stores a behaviour for its one action in workspace.behaviours under that
 * action's id. addConnectors appends them in a fixed order, and the first two use the context for
 * their check time and the repository slug.
 */
#include "DemoParts.h"

namespace tessary::engine::demo {

namespace {

using Connection = model::DesktopConnector::Connection;

// Sets only the three shared text fields; each builder fills in connection state, requirements and
// actions itself.
model::DesktopConnector connector(std::string id, std::string name, std::string summary) {
    model::DesktopConnector made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.summary = std::move(summary);
    return made;
}

// The repository access depends on the project's git slug, and its checkedAt copies the
// connection's time so both report one check.
model::DesktopConnector github(Workspace& workspace, const DemoContext& context) {
    auto made =
        connector("github", "GitHub", "Pull requests, issues and checks of this repository.");
    made.connected = true;
    made.requires_ = {"gh"};
    auto check = action("connector-github-check", "Check again", "connector");
    check.connectorAction = "check";
    made.actions.push_back(check);
    workspace.behaviours[check.id] = replies(says("GitHub is connected."));

    Connection connection;
    connection.state = "connected";
    connection.detail = "Signed in with the GitHub command-line tool.";
    connection.checkedAt = isoText(context.engineStartedAt);
    connection.tools = 38;
    connection.account = "demo-user";
    Connection::RepositoryAccess access;
    // Without a slug the access state is "none" and its slug is left unset.
    if (context.project.git.slug) {
        access.slug = context.project.git.slug;
        access.state = "granted";
        access.detail = "Read and write access to " + *context.project.git.slug + ".";
    } else {
        access.state = "none";
        access.detail = "This folder has no GitHub remote.";
    }
    access.checkedAt = connection.checkedAt;
    connection.repository = access;
    made.connection = connection;
    return made;
}

// The same account string feeds connection.account, the cloud scope and the project list, so all
// three agree.
model::DesktopConnector googleCloud(Workspace& workspace, const DemoContext& context) {
    auto made = connector("google-cloud", "Google Cloud", "Deployments, logs and storage.");
    made.connected = true;
    made.requires_ = {"gcloud"};
    auto project = action("connector-google-cloud-project", "Switch project", "connector");
    project.acceptsText = true;
    project.connectorAction = "project";
    made.actions.push_back(project);
    workspace.behaviours[project.id] =
        replies(says("Google Cloud will use that project from the next order."));

    constexpr std::string_view account = "dev@example.com";
    Connection connection;
    connection.state = "connected";
    connection.detail = "Application default credentials are valid.";
    connection.checkedAt = isoText(context.engineStartedAt);
    connection.tools = 12;
    connection.account = std::string(account);
    // Positional fields, so their order must follow the struct's declaration; the project given
    // here is also the first entry in the list below.
    connection.googleCloud = Connection::GoogleCloudScope{
        std::string(account), "tessary-demo", "deployer@tessary-demo.iam.gserviceaccount.com"};
    // The middle field is left as nullopt, and the list holds two pairs whose first one repeats
    // the scope's project.
    connection.googleCloudProjects = Connection::GoogleCloudProjects{
        std::string(account),
        std::nullopt,
        {{"tessary-demo", "Tessary demo"}, {"billing-staging", "Billing staging"}}};
    made.connection = connection;
    return made;
}

// No connection is set: the missing list names what the user must supply, and the token action
// needs text before its connectConnector effect runs for this connector's id.
model::DesktopConnector linear(Workspace& workspace) {
    auto made =
        connector("linear", "Linear", "Issues and projects the generals can read and update.");
    made.guidance = "Create a personal API key in Linear's settings and paste it here.";
    made.missing = {"API key"};
    made.requires_ = {"LINEAR_API_KEY"};
    auto token = action("connector-linear-token", "Add API key", "connector");
    token.requiresText = true;
    token.connectorAction = "token";
    made.actions.push_back(token);
    workspace.behaviours[token.id] =
        does(Effect::connectConnector, made.id, says("Linear is connected."));
    made.note = "The demo only checks that a key was given; it never stores it.";
    return made;
}

// A pending connection with device-code onboarding; the code in connection.deviceCode and the one
// in the reply text are separate literals that must be kept equal by hand.
model::DesktopConnector sentry(Workspace& workspace) {
    auto made =
        connector("sentry", "Sentry", "Errors from production, for generals that fix them.");
    made.missing = {"Sign-in"};
    constexpr std::string_view signInPage = "https://example.com/device";
    // The sign-in page here is the same constant the reply below passes along, so both point the
    // user to one page.
    made.onboarding = model::DesktopConnector::Onboarding{
        "deviceCode", {"Read issues", "Resolve issues"}, std::string(signInPage)};
    Connection connection;
    connection.state = "pending";
    connection.detail = "Enter the code on the sign-in page to finish connecting.";
    connection.deviceCode = "WDJB-MJHT";
    made.connection = connection;
    auto open = action("connector-sentry-sign-in", "Open sign-in page", "connector");
    open.connectorAction = "open";
    made.actions.push_back(open);
    workspace.behaviours[open.id] =
        replies(says("Enter the code WDJB-MJHT on the sign-in page.", std::string(signInPage)));
    return made;
}

}  // namespace

// The order of these pushes is the order in which the connectors are listed.
void addConnectors(Workspace& workspace, const DemoContext& context) {
    auto& connectors = workspace.content.connectors;
    connectors.push_back(github(workspace, context));
    connectors.push_back(googleCloud(workspace, context));
    connectors.push_back(linear(workspace));
    connectors.push_back(sentry(workspace));
}

}  // namespace tessary::engine::demo
