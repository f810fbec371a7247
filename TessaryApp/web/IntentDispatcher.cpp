/*
 * Turns a parsed intent into at most one call on the store, preferences, updater, telemetry switch
 * or page channel, picked by std::visit with one Visitor overload per case. Cases that name an
 * item, action or project are first looked up in the store's current snapshot, and several write
 * only when the value would change. Cases whose values the parser already bounded, such as
 * addresses, page names and sizes, go through unchecked.
 */
#include "web/IntentDispatcher.h"

#include <algorithm>

#include "store/SnapshotRules.h"

namespace tessary::web {

namespace {

using Intent = WebWorkspaceIntent;

// Matches a root exactly; a missing snapshot or project list gives nullptr just as an unknown root
// does, so "no snapshot yet" counts as "not listed".
const model::DesktopSnapshot::Project* listedProject(const model::DesktopSnapshot* snapshot,
                                                     const std::string& root) {
    if (!snapshot || !snapshot->projects)
        return nullptr;
    const auto& projects = *snapshot->projects;
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const auto& project) { return project.root == root; });
    return found == projects.end() ? nullptr : &*found;
}

}  // namespace

// One handler per case: the dispatch table.
struct IntentDispatcher::Visitor {
    IntentDispatcher& d;

    void operator()(const Intent::Select& i) const {
        const auto* snapshot = d.store_.snapshot();
        // An id the current snapshot does not hold, or any id before a snapshot exists, is dropped
        // rather than selected.
        if (!snapshot || !store::holdsItem(*snapshot, i.id))
            return;
        // Writing the same id again would only rebuild an unchanged document.
        if (d.store_.selectedID() != i.id)
            d.store_.setSelectedID(i.id);
    }
    void operator()(const Intent::Section& i) const {
        if (d.store_.section() != i.value)
            d.store_.setSection(i.value);
    }
    void operator()(const Intent::Action& i) const {
        // With no action matching the id and text in the current snapshot, nothing is requested
        // and no action becomes pending.
        const auto action = Intent::resolveAction(i.id, i.text, d.store_.snapshot());
        if (action)
            d.store_.requestAction(*action, i.text);
    }
    void operator()(const Intent::ActionText& i) const {
        // Draft text is kept only while an action is pending; text arriving after a cancel or
        // submit does nothing.
        if (d.store_.pendingAction())
            d.store_.setActionText(i.text);
    }
    void operator()(const Intent::SubmitAction& i) const {
        const auto pending = d.store_.pendingAction();
        // The pending action is resolved again, without text, so one the latest snapshot no longer
        // offers is not submitted.
        if (!pending || !Intent::resolveAction(pending->id, std::nullopt, d.store_.snapshot()))
            return;
        // This intent's text replaces any earlier draft first, so submitAction works on what the
        // page last sent.
        d.store_.setActionText(i.text);
        d.store_.submitAction();
    }
    void operator()(const Intent::OpenProject& i) const {
        // "all" skips the lookup because it is not a listed root; any other root must be in the
        // snapshot.
        if (i.root == "all" || listedProject(d.store_.snapshot(), i.root))
            d.store_.openProject(i.root);
    }
    void operator()(const Intent::CloseProject& i) const {
        const auto* project = listedProject(d.store_.snapshot(), i.root);
        // A project with no open flag counts as closed and is left alone.
        if (project && project->open.value_or(false))
            d.store_.closeProject(i.root);
    }
    void operator()(const Intent::OpenURL& i) const { d.store_.openURL(i.url); }
    void operator()(const Intent::OpenPage& i) const { d.store_.openGeneralPage(i.general); }
    void operator()(const Intent::OpenDoctrine& i) const {
        d.store_.openGeneralDoctrine(i.general, i.reveal);
    }
    void operator()(const Intent::WorkspaceSize& i) const {
        d.store_.resizeWorkspace(i.name, i.value);
    }
    void operator()(const Intent::LogsSeen& i) const { d.store_.markLogsSeen(i.at, i.repository); }
    void operator()(const Intent::SetupVisibility& i) const {
        d.store_.setSetupVisibility(i.visible, i.repository);
    }
    void operator()(const Intent::InstallUpdate& i) const { d.updater_.installUpdate(i.version); }
    void operator()(const Intent::AutomaticUpdates& i) const {
        // Without a configured updater the switch is dropped, not kept for later.
        if (d.updater_.isConfigured())
            d.updater_.setAutomaticallyChecksForUpdates(i.enabled);
    }
    void operator()(const Intent::Telemetry& i) const { d.telemetry_.setEnabled(i.enabled); }
    void operator()(const Intent::LaunchAtLogin& i) const {
        d.preferences_.setLaunchAtLogin(i.enabled);
    }
    void operator()(const Intent::MenuEntry& i) const { d.preferences_.setMenuEntry(i.enabled); }
    void operator()(const Intent::DismissMenuEntryOffer&) const {
        d.preferences_.dismissMenuEntryOffer();
    }
    void operator()(const Intent::Notifications& i) const {
        d.preferences_.setNotifications(i.enabled);
    }
    void operator()(const Intent::MenuBar& i) const { d.preferences_.setShowInMenuBar(i.enabled); }
    void operator()(const Intent::Dock& i) const { d.preferences_.setShowInDock(i.enabled); }
    void operator()(const Intent::Appearance& i) const { d.preferences_.setAppearance(i.value); }
    void operator()(const Intent::OpenSystemSettings& i) const {
        // "notifications" always opens its pane; any other pane (the parser admits only
        // "loginItems") opens only when the preferences object is live, so a test object reaches
        // nothing of the system.
        if (i.pane == "notifications") {
            d.preferences_.openNotificationSettings();
        } else if (d.preferences_.isLive()) {
            d.preferences_.openLoginItemsSettings();
        }
    }
    void operator()(const Intent::Ready&) const { d.channel_.pageReady(); }
    void operator()(const Intent::CancelAction&) const { d.store_.clearPendingAction(); }
    void operator()(const Intent::OpenRepository&) const { d.store_.chooseRepository(); }
    void operator()(const Intent::OpenWindow&) const { d.store_.chooseRepositoryForNewWindow(); }
    void operator()(const Intent::Reconnect&) const {
        // With no known repository the intent does nothing.
        if (const auto repository = d.store_.repository())
            d.store_.connect(*repository);
    }
    void operator()(const Intent::Refresh&) const { d.store_.startRefresh(); }
    void operator()(const Intent::DismissError&) const {
        d.store_.clearError();
        // An observer may have put a new error in place meanwhile; its source
        // must stay with it.
        if (!d.store_.error())
            d.store_.clearErrorSource();
    }
    void operator()(const Intent::DismissNotice&) const { d.store_.clearNotice(); }
    void operator()(const Intent::ShowUpdate&) const {
        // Both conditions must hold; checkForUpdates then presents the update on offer.
        if (d.updater_.hasAvailableUpdate() && d.updater_.isConfigured())
            d.updater_.checkForUpdates();
    }
    void operator()(const Intent::CheckForUpdates&) const {
        if (d.updater_.isConfigured())
            d.updater_.checkForUpdates();
    }
};

IntentDispatcher::IntentDispatcher(IntentStore& store, IntentPreferences& preferences,
                                   IntentUpdater& updater, IntentTelemetry& telemetry,
                                   PageChannel& channel)
    : store_(store),
      preferences_(preferences),
      updater_(updater),
      telemetry_(telemetry),
      channel_(channel) {}

void IntentDispatcher::dispatch(const WebWorkspaceIntent& intent) {
    // std::visit needs a Visitor overload for every alternative of the variant, so adding a case
    // there fails to compile until it is handled here.
    std::visit(Visitor{*this}, intent.value);
}

}  // namespace tessary::web
