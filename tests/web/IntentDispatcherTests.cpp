/*
 * Drives IntentDispatcher through fakes of the store, preferences, updater and telemetry, each
 * appending one text line to a single shared Log for every command it receives, so a test compares
 * the whole ordered list of effects with an expected list. Harness wires the fakes and a
 * PageChannel into a dispatcher, then parses a JSON body into a WebWorkspaceIntent and dispatches
 * it. The table test builds a fresh Harness per case and lets an optional arrange step change the
 * fakes' state first. An empty expected log means the dispatcher must decline. A second test
 * checks that a repeated ready intent delivers only once.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <functional>
#include <string>
#include <vector>

#include "web/IntentDispatcher.h"

namespace tessary::web {
namespace {

using boost::json::object;
using Log = std::vector<std::string>;

// Renders a flag as true or false, so every boolean argument reads the same way in logged lines.
std::string yes(bool value) {
    return value ? "true" : "false";
}

// Answers the dispatcher's queries from plain public fields that a case's arrange step sets, and
// logs each command instead of changing those fields. clearError is the one command that changes
// state: it replaces errorText by errorAfterClearing, so a case can make an error reappear while
// it is being cleared.
struct FakeStore : IntentStore {
    explicit FakeStore(Log& log) : log(log) {}

    // Null when no snapshot is held; the no-snapshot cases get this by calling held.reset().
    const model::DesktopSnapshot* snapshot() const override { return held ? &*held : nullptr; }
    std::optional<std::string> selectedID() const override { return selected; }
    model::WorkspaceSection section() const override { return shown; }
    std::optional<model::DesktopAction> pendingAction() const override { return pending; }
    std::optional<std::string> repository() const override { return folder; }
    std::optional<std::string> error() const override { return errorText; }

    void setSelectedID(const std::string& id) override { log.push_back("select " + id); }
    void setSection(model::WorkspaceSection s) override {
        log.push_back("section " + std::string(model::sectionText(s)));
    }
    void clearPendingAction() override { log.push_back("clearPendingAction"); }
    void setActionText(const std::string& text) override { log.push_back("actionText " + text); }
    void clearError() override {
        log.push_back("clearError");
        // With errorAfterClearing unset the error is gone after clearing. The dismiss cases expect
        // clearErrorSource to be logged only then, and not when a new error has taken its place.
        errorText = errorAfterClearing;
    }
    void clearErrorSource() override { log.push_back("clearErrorSource"); }
    void clearNotice() override { log.push_back("clearNotice"); }
    void requestAction(const model::DesktopAction& action,
                       const std::optional<std::string>& text) override {
        // Appends the text after a space only when one is given, so "requestAction wake" and
        // "requestAction answer yes" show the two forms apart.
        log.push_back("requestAction " + action.id + (text ? " " + *text : ""));
    }
    void submitAction() override { log.push_back("submitAction"); }
    void openProject(const std::string& root) override { log.push_back("openProject " + root); }
    void closeProject(const std::string& root) override { log.push_back("closeProject " + root); }
    void openURL(const std::string& url) override { log.push_back("openURL " + url); }
    void openGeneralPage(const std::string& name) override { log.push_back("openPage " + name); }
    void openGeneralDoctrine(const std::string& name, bool reveal) override {
        log.push_back("openDoctrine " + name + " " + yes(reveal));
    }
    void resizeWorkspace(const std::string& name, double value) override {
        // std::to_string prints a double with six decimals, so 0.5 logs as "0.500000", as the
        // resize case expects.
        log.push_back("resize " + name + " " + std::to_string(value));
    }
    void markLogsSeen(const std::string& at, const std::string& repository) override {
        log.push_back("logsSeen " + at + " " + repository);
    }
    void setSetupVisibility(bool visible, const std::string& repository) override {
        log.push_back("setup " + yes(visible) + " " + repository);
    }
    void chooseRepository() override { log.push_back("chooseRepository"); }
    void chooseRepositoryForNewWindow() override { log.push_back("chooseForNewWindow"); }
    void connect(const std::string& repository) override { log.push_back("connect " + repository); }
    void startRefresh() override { log.push_back("refresh"); }

    // A reference shared by all four fakes and the harness, so one vector holds calls across all
    // owners in dispatch order.
    Log& log;
    // Defaults give no snapshot, no selection, nothing pending, no repository and no error;
    // Harness fills held right after construction.
    std::optional<model::DesktopSnapshot> held;
    std::optional<std::string> selected;
    // Work is shown by default, so the "section already shown" case sends Work and expects no
    // call.
    model::WorkspaceSection shown = model::WorkspaceSection::work;
    std::optional<model::DesktopAction> pending;
    std::optional<std::string> folder;
    std::optional<std::string> errorText;
    std::optional<std::string> errorAfterClearing;
};

// Logs each preference command. live is the only queried state; setting it to false makes the
// login items pane request log nothing.
struct FakePreferences : IntentPreferences {
    explicit FakePreferences(Log& log) : log(log) {}
    bool isLive() const override { return live; }
    void setLaunchAtLogin(bool on) override { log.push_back("launchAtLogin " + yes(on)); }
    void setMenuEntry(bool on) override { log.push_back("menuEntry " + yes(on)); }
    void dismissMenuEntryOffer() override { log.push_back("dismissMenuEntryOffer"); }
    void setNotifications(bool on) override { log.push_back("notifications " + yes(on)); }
    void setShowInMenuBar(bool on) override { log.push_back("menuBar " + yes(on)); }
    void setShowInDock(bool on) override { log.push_back("dock " + yes(on)); }
    void setAppearance(platform::Appearance value) override {
        log.push_back("appearance " + std::string(platform::rawValue(value)));
    }
    void openNotificationSettings() override { log.push_back("notificationSettings"); }
    void openLoginItemsSettings() override { log.push_back("loginItemsSettings"); }

    Log& log;
    bool live = true;
};

// configured and offered drive the update cases. When the updater is not configured, the
// automatic, showUpdate and checkForUpdates intents log nothing. showUpdate also needs offered to
// be set.
struct FakeUpdater : IntentUpdater {
    explicit FakeUpdater(Log& log) : log(log) {}
    bool isConfigured() const override { return configured; }
    bool hasAvailableUpdate() const override { return offered; }
    void installUpdate(const std::string& version) override { log.push_back("install " + version); }
    void checkForUpdates() override { log.push_back("checkForUpdates"); }
    void setAutomaticallyChecksForUpdates(bool on) override {
        log.push_back("automatic " + yes(on));
    }

    Log& log;
    bool configured = true;
    bool offered = false;
};

struct FakeTelemetry : IntentTelemetry {
    explicit FakeTelemetry(Log& log) : log(log) {}
    void setEnabled(bool on) override { log.push_back("telemetry " + yes(on)); }
    Log& log;
};

// Builds the default snapshot: human item ask:1, whose answer action has its fourth field true,
// which the cases treat as taking text; agent item general:checkout; a top-level wake action
// without that flag; and three projects whose open flag is set true, set false and left as
// constructed. The select, action and project cases tell these apart.
model::DesktopSnapshot workspace() {
    model::DesktopSnapshot snapshot;
    model::DesktopItem human;
    human.id = "ask:1";
    human.actions = {{"answer", "Answer", "answer", true, {}, {}, {}}};
    model::DesktopItem agent;
    agent.id = "general:checkout";
    snapshot.humans = {human};
    snapshot.agents = {agent};
    snapshot.actions = {{"wake", "Wake", "run", {}, {}, {}, {}}};
    model::DesktopSnapshot::Project open;
    open.root = "/open";
    open.open = true;
    model::DesktopSnapshot::Project closed;
    closed.root = "/closed";
    closed.open = false;
    model::DesktopSnapshot::Project unknown;
    unknown.root = "/unknown";
    snapshot.projects = {{open, closed, unknown}};
    return snapshot;
}

struct Harness {
    // The host gets four callbacks in order: a build that yields an empty JSON object, the
    // harness's index as the page address, a delivery that only logs "deliver" and never
    // completes, and a failure sink that drops its message.
    Harness()
        : channel(
              {[] { return Result<StateDocument>(StateDocument("{}")); },
               [this] { return std::optional(index); },
               [this](const StateDocument&, PageChannel::Completion) { log.push_back("deliver"); },
               [](const std::string&) {}}),
          dispatcher(store, preferences, updater, telemetry, channel) {
        // The index given here equals the address the host reports, which the ready cases need
        // before anything is delivered.
        channel.setIndexURL(index);
        channel.attach();
        // Every case starts with the workspace snapshot; an arrange step that needs none resets it
        // afterwards.
        store.held = workspace();
    }

    // If parsing fails, the serialized body is reported and nothing is dispatched. The returned
    // Log is a copy of everything logged so far, which accumulates over repeated runs on one
    // harness.
    Log run(const object& body) {
        const auto intent = WebWorkspaceIntent::parse(body);
        EXPECT_TRUE(intent) << boost::json::serialize(body);
        if (intent)
            dispatcher.dispatch(*intent);
        return log;
    }

    // The own-document test needs no file at the address.
    std::string index = "file:///nonexistent/Tessary/Resources/Web/index.html";
    // Members are built in declaration order: log comes before the fakes that bind to it, and the
    // fakes and channel come before the dispatcher that takes references to them.
    Log log;
    FakeStore store{log};
    FakePreferences preferences{log};
    FakeUpdater updater{log};
    FakeTelemetry telemetry{log};
    PageChannel channel;
    IntentDispatcher dispatcher;
};

// Each case runs on a fresh Harness, so state cannot leak from one case to the next. The expected
// log lists the exact calls in order.
TEST(IntentDispatcher, SendsEachIntentToItsOwnerUnderItsConditions) {
    // answer matches the human item's action. vanished has an id the snapshot does not list, so
    // submitting it while it is pending must log nothing, not even the draft text.
    const model::DesktopAction answer{"answer", "Answer", "answer", true, {}, {}, {}};
    const model::DesktopAction vanished{"gone", "Gone", "run", true, {}, {}, {}};
    // arrange may be empty; when present it adjusts the fakes after the harness is built and
    // before the body is dispatched.
    struct Case {
        const char* name;
        std::function<void(Harness&)> arrange;
        object body;
        Log expected;
    };
    const Case cases[] = {
        {"select a listed item",
         {},
         {{"type", "select"}, {"id", "general:checkout"}},
         {"select general:checkout"}},
        {"select the selected item writes nothing",
         [](Harness& h) { h.store.selected = "ask:1"; },
         {{"type", "select"}, {"id", "ask:1"}},
         {}},
        {"select an unknown item", {}, {{"type", "select"}, {"id", "ask:9"}}, {}},
        {"select without a snapshot",
         [](Harness& h) { h.store.held.reset(); },
         {{"type", "select"}, {"id", "ask:1"}},
         {}},
        {"section change", {}, {{"type", "section"}, {"value", "Patterns"}}, {"section Patterns"}},
        {"section already shown", {}, {{"type", "section"}, {"value", "Work"}}, {}},
        {"action without text", {}, {{"type", "action"}, {"id", "wake"}}, {"requestAction wake"}},
        {"action with text it takes",
         {},
         {{"type", "action"}, {"id", "answer"}, {"text", "yes"}},
         {"requestAction answer yes"}},
        {"action with text it does not take",
         {},
         {{"type", "action"}, {"id", "wake"}, {"text", "yes"}},
         {}},
        {"unknown action", {}, {{"type", "action"}, {"id", "nope"}}, {}},
        {"draft text with a pending action",
         [&](Harness& h) { h.store.pending = answer; },
         {{"type", "actionText"}, {"text", "  "}},
         {"actionText   "}},
        {"draft text without a pending action", {}, {{"type", "actionText"}, {"text", "a"}}, {}},
        {"submit a pending action still listed",
         [&](Harness& h) { h.store.pending = answer; },
         {{"type", "submitAction"}, {"text", "go"}},
         {"actionText go", "submitAction"}},
        {"submit after the action vanished",
         [&](Harness& h) { h.store.pending = vanished; },
         {{"type", "submitAction"}, {"text", "go"}},
         {}},
        {"open all projects without a snapshot",
         [](Harness& h) { h.store.held.reset(); },
         {{"type", "openProject"}, {"root", "all"}},
         {"openProject all"}},
        {"open a listed project",
         {},
         {{"type", "openProject"}, {"root", "/closed"}},
         {"openProject /closed"}},
        {"open an unlisted project", {}, {{"type", "openProject"}, {"root", "/elsewhere"}}, {}},
        {"close an open project",
         {},
         {{"type", "closeProject"}, {"root", "/open"}},
         {"closeProject /open"}},
        {"close a closed project", {}, {{"type", "closeProject"}, {"root", "/closed"}}, {}},
        {"close a project without open flag",
         {},
         {{"type", "closeProject"}, {"root", "/unknown"}},
         {}},
        {"open a link",
         {},
         {{"type", "openURL"}, {"url", "HTTPS://example.com"}},
         {"openURL HTTPS://example.com"}},
        {"open a page", {}, {{"type", "openPage"}, {"general", "checkout"}}, {"openPage checkout"}},
        {"reveal a doctrine",
         {},
         {{"type", "openDoctrine"}, {"general", "checkout"}, {"reveal", 1}},
         {"openDoctrine checkout true"}},
        {"resize",
         {},
         {{"type", "workspaceSize"}, {"name", "human"}, {"value", 0.5}},
         {"resize human 0.500000"}},
        {"logs seen",
         {},
         {{"type", "logsSeen"}, {"at", "2025-01-01T00:00:00Z"}, {"repository", "/r"}},
         {"logsSeen 2025-01-01T00:00:00Z /r"}},
        {"setup visibility",
         {},
         {{"type", "setupVisibility"}, {"visible", true}, {"repository", "/r"}},
         {"setup true /r"}},
        {"install", {}, {{"type", "installUpdate"}, {"version", "2.0"}}, {"install 2.0"}},
        {"automatic updates",
         {},
         {{"type", "automaticUpdates"}, {"enabled", false}},
         {"automatic false"}},
        {"automatic updates without updater",
         [](Harness& h) { h.updater.configured = false; },
         {{"type", "automaticUpdates"}, {"enabled", true}},
         {}},
        {"telemetry", {}, {{"type", "telemetry"}, {"enabled", true}}, {"telemetry true"}},
        {"launch at login",
         {},
         {{"type", "launchAtLogin"}, {"enabled", true}},
         {"launchAtLogin true"}},
        {"menu entry on", {}, {{"type", "menuEntry"}, {"enabled", true}}, {"menuEntry true"}},
        {"menu entry off", {}, {{"type", "menuEntry"}, {"enabled", false}}, {"menuEntry false"}},
        {"menu entry offer declined",
         {},
         {{"type", "dismissMenuEntryOffer"}},
         {"dismissMenuEntryOffer"}},
        {"notifications",
         {},
         {{"type", "notifications"}, {"enabled", false}},
         {"notifications false"}},
        {"menu bar", {}, {{"type", "menuBar"}, {"enabled", false}}, {"menuBar false"}},
        {"dock", {}, {{"type", "dock"}, {"enabled", true}}, {"dock true"}},
        {"appearance", {}, {{"type", "appearance"}, {"value", "light"}}, {"appearance light"}},
        {"login items pane",
         {},
         {{"type", "openSystemSettings"}, {"pane", "loginItems"}},
         {"loginItemsSettings"}},
        {"login items pane of a preview object",
         [](Harness& h) { h.preferences.live = false; },
         {{"type", "openSystemSettings"}, {"pane", "loginItems"}},
         {}},
        {"notifications pane",
         {},
         {{"type", "openSystemSettings"}, {"pane", "notifications"}},
         {"notificationSettings"}},
        {"cancel action", {}, {{"type", "cancelAction"}}, {"clearPendingAction"}},
        {"open repository", {}, {{"type", "openRepository"}}, {"chooseRepository"}},
        {"open window", {}, {{"type", "openWindow"}}, {"chooseForNewWindow"}},
        {"reconnect",
         [](Harness& h) { h.store.folder = "/r"; },
         {{"type", "reconnect"}},
         {"connect /r"}},
        {"reconnect without repository", {}, {{"type", "reconnect"}}, {}},
        {"refresh", {}, {{"type", "refresh"}}, {"refresh"}},
        {"dismiss error",
         [](Harness& h) { h.store.errorText = "e"; },
         {{"type", "dismissError"}},
         {"clearError", "clearErrorSource"}},
        {"dismiss error replaced meanwhile",
         [](Harness& h) {
             // An error is present before dismissal, and clearing leaves "new" behind, so the
             // error counts as replaced and only clearError is expected.
             h.store.errorText = "e";
             h.store.errorAfterClearing = "new";
         },
         {{"type", "dismissError"}},
         {"clearError"}},
        {"dismiss notice", {}, {{"type", "dismissNotice"}}, {"clearNotice"}},
        {"show update on offer",
         [](Harness& h) { h.updater.offered = true; },
         {{"type", "showUpdate"}},
         {"checkForUpdates"}},
        {"show update without offer", {}, {{"type", "showUpdate"}}, {}},
        {"show update without updater",
         [](Harness& h) {
             // An offered update alone is not enough: with the updater unconfigured, showUpdate
             // logs nothing.
             h.updater.offered = true;
             h.updater.configured = false;
         },
         {{"type", "showUpdate"}},
         {}},
        {"check for updates", {}, {{"type", "checkForUpdates"}}, {"checkForUpdates"}},
        {"check for updates without updater",
         [](Harness& h) { h.updater.configured = false; },
         {{"type", "checkForUpdates"}},
         {}},
        {"ready delivers the current document", {}, {{"type", "ready"}}, {"deliver"}},
    };
    for (const auto& c : cases) {
        // Tags any failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        Harness harness;
        // Cases with an empty std::function skip arranging.
        if (c.arrange)
            c.arrange(harness);
        EXPECT_EQ(harness.run(c.body), c.expected);
    }
}

// The first ready delivers and marks the channel ready. The second run returns the accumulated
// log, so a single "deliver" entry proves the second ready sent nothing.
TEST(IntentDispatcher, SecondReadyDoesNotResendTheDeliveredDocument) {
    Harness harness;
    harness.run({{"type", "ready"}});
    EXPECT_TRUE(harness.channel.isReady());
    EXPECT_EQ(harness.run({{"type", "ready"}}), Log{"deliver"});
}

}  // namespace
}  // namespace tessary::web
