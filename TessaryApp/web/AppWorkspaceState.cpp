/*
 * Reads the app's store, updater, telemetry, preferences and bundle into the values of the page's
 * state document. currentSettings gathers the settings in three groups, and currentWorkspaceState
 * copies the store's fields and adds those settings. WorkspaceDocument builds the encoded document
 * from these values. It keeps the encoded snapshot between builds: the store's snapshotWillChange
 * signal only marks it stale, and the next build encodes it again or takes it from the store. The
 * build then splices it into the rest of the state at the place the encoder left for it.
 */
#include "web/AppWorkspaceState.h"

namespace tessary::web {

// Every value is read at the moment of the call and nothing is cached, so two calls can differ if
// the objects changed between them.
WebSettingsState currentSettings(const integrations::AppUpdater& updater,
                                 const integrations::UsageTelemetry& telemetry,
                                 const preferences::AppPreferences& preferences,
                                 const core::BundleInfo& bundle, const SandboxOff& sandboxOff) {
    return WebSettingsState::make(bundle,
                                  {.configured = updater.isConfigured(),
                                   .automatic = updater.automaticallyChecksForUpdates(),
                                   .canCheck = updater.canCheckForUpdates(),
                                   .managedBySystem = updater.isManagedBySystem()},
                                  {.available = telemetry.available(),
                                   .enabled = telemetry.enabled(),
                                   .saving = telemetry.saving(),
                                   .error = telemetry.error()},
                                  {.appearance = preferences.appearance(),
                                   .launchAtLogin = preferences.launchAtLogin(),
                                   .notifications = preferences.notifications(),
                                   .notificationsBlocked = preferences.notificationsBlocked(),
                                   .menuBar = preferences.showInMenuBar(),
                                   .dock = preferences.showInDock(),
                                   .trayShown = preferences.trayItemShown(),
                                   .taskbarHideable = preferences.canHideTaskbarEntry(),
                                   .error = preferences.error(),
                                   .sandboxOff = sandboxOff,
                                   .menuEntry = preferences.menuEntry(),
                                   .menuEntryOffer = preferences.menuEntryOffered()});
}

WebWorkspaceState currentWorkspaceState(const store::AppStore& store,
                                        const integrations::AppUpdater& updater,
                                        const integrations::UsageTelemetry& telemetry,
                                        const preferences::AppPreferences& preferences,
                                        const core::BundleInfo& bundle, SnapshotMember snapshot,
                                        const SandboxOff& sandboxOff) {
    WebWorkspaceState state;
    // The sketchbook is encoded to JSON only when the store has one; otherwise the member keeps
    // its default.
    if (const auto& journal = store.sketchbook())
        state.sketchbook = journal->toJSON();
    // The snapshot is copied only when asked for; WorkspaceDocument leaves it out and supplies its
    // text separately.
    if (snapshot == SnapshotMember::copied)
        state.snapshot = store.snapshot();
    state.repository = store.repository();
    state.selectedID = store.selectedID();
    state.section = store.section();
    state.setupVisible = store.setupVisible();
    state.isLoading = store.isLoading();
    state.isBusy = store.isBusy();
    state.isConnected = store.isConnected();
    state.error = store.error();
    state.notice = store.notice();
    state.pendingAction = store.pendingAction();
    state.actionText = store.actionText();
    state.workspaceSizes = store.workspaceSizes();
    state.logsSeenAt = store.logsSeenAt();
    // Only the offer's version and its readiness reach the page.
    if (const auto& offer = updater.availableUpdate())
        state.availableUpdate =
            WebWorkspaceState::AvailableUpdate{offer->version, offer->isReadyToInstall};
    state.settings = currentSettings(updater, telemetry, preferences, bundle, sandboxOff);
    return state;
}

WorkspaceDocument::WorkspaceDocument(store::AppStore& store,
                                     const integrations::AppUpdater& updater,
                                     const integrations::UsageTelemetry& telemetry,
                                     const preferences::AppPreferences& preferences,
                                     const core::BundleInfo& bundle, SandboxOff sandboxOff)
    : store_(store),
      updater_(updater),
      telemetry_(telemetry),
      preferences_(preferences),
      bundle_(bundle),
      sandboxOff_(std::move(sandboxOff)) {
    // A member function of a trackable object: the connection ends with this.
    store_.snapshotWillChange().connect(sigc::mem_fun(*this, &WorkspaceDocument::snapshotChanged));
}

// Only marks the text stale; the encoding waits for the next build, so several changes between two
// builds cost a single encoding.
void WorkspaceDocument::snapshotChanged() {
    snapshotStale_ = true;
}

Result<StateDocument> WorkspaceDocument::build() {
    if (snapshotStale_) {
        snapshotText_.reset();
        // Made and checked where the reply was read, off the main thread.
        snapshotChecked_ = store_.snapshot() && store_.encodedSnapshot();
        // Checked means the store has a snapshot and already holds its encoded text, which is
        // shared as it is. Otherwise, if a snapshot exists, it is encoded here on the main thread.
        if (snapshotChecked_) {
            snapshotText_ = store_.encodedSnapshot();
        } else if (const auto& snapshot = store_.snapshot()) {
            auto encoded = WebWorkspaceState::encodeSnapshot(*snapshot);
            // On failure the flag stays stale and the old text has already been reset, so the next
            // build tries again instead of serving an outdated snapshot.
            if (!encoded)
                return fail(encoded.error());
            snapshotText_ = std::make_shared<const std::string>(std::move(*encoded));
        }
        // The flag is also cleared when the store has no snapshot: the text stays empty and the
        // document then carries no snapshot part.
        snapshotStale_ = false;
    }
    // The rest is encoded with null in the snapshot's place, and the null
    // gives way to the shared text: the snapshot's megabytes are never
    // written into a document on the main thread.
    auto encoded = currentWorkspaceState(store_, updater_, telemetry_, preferences_, bundle_,
                                         SnapshotMember::leftOut, sandboxOff_)
                       .encode(std::nullopt);
    if (!encoded)
        return fail(encoded.error());
    // Without a snapshot the bytes are sent whole, with null at the snapshot's place.
    if (!snapshotText_)
        return StateDocument(std::move(encoded->bytes));
    constexpr std::string_view null = "null";
    // The encoder reports where it wrote the null, and removing those four bytes leaves the gap
    // that the shared text fills. If the null starts at offset 12, bytes 12 to 15 are removed and
    // the part is inserted at 12.
    encoded->bytes.erase(encoded->snapshotAt, null.size());
    // The check records whether the shared text was already confirmed to read as JSON; text
    // encoded here counts as unknown.
    return StateDocument(std::move(encoded->bytes),
                         SnapshotPart{snapshotText_, encoded->snapshotAt,
                                      snapshotChecked_ ? SnapshotPart::Check::readsAsJSON
                                                       : SnapshotPart::Check::unknown});
}

}  // namespace tessary::web
