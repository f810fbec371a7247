#include "web/AppWorkspaceState.h"

namespace tessary::web {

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
    if (const auto& journal = store.sketchbook())
        state.sketchbook = journal->toJSON();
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

void WorkspaceDocument::snapshotChanged() {
    snapshotStale_ = true;
}

Result<std::string> WorkspaceDocument::build() {
    if (snapshotStale_) {
        snapshotText_.reset();
        // Made and checked where the reply was read, off the main thread.
        snapshotChecked_ = store_.snapshot() && store_.encodedSnapshot();
        if (snapshotChecked_) {
            snapshotText_ = store_.encodedSnapshot();
        } else if (const auto& snapshot = store_.snapshot()) {
            auto encoded = WebWorkspaceState::encodeSnapshot(*snapshot);
            if (!encoded)
                return fail(encoded.error());
            snapshotText_ = std::make_shared<const std::string>(std::move(*encoded));
        }
        snapshotStale_ = false;
    }
    auto encoded =
        currentWorkspaceState(store_, updater_, telemetry_, preferences_, bundle_,
                              SnapshotMember::leftOut, sandboxOff_)
            .encode(snapshotText_ ? std::optional<std::string_view>(*snapshotText_) : std::nullopt);
    if (!encoded)
        return fail(encoded.error());
    builtSize_ = encoded->bytes.size();
    builtSnapshotAt_ = encoded->snapshotAt;
    return std::move(encoded->bytes);
}

std::optional<SnapshotPart> WorkspaceDocument::snapshotIn(const std::string& document) const {
    if (!snapshotText_ || document.size() != builtSize_ ||
        document.compare(builtSnapshotAt_, snapshotText_->size(), *snapshotText_) != 0)
        return std::nullopt;
    return SnapshotPart{
        snapshotText_, builtSnapshotAt_,
        snapshotChecked_ ? SnapshotPart::Check::readsAsJSON : SnapshotPart::Check::unknown};
}

}  // namespace tessary::web
