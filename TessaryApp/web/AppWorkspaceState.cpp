#include "web/AppWorkspaceState.h"

namespace tessary::web {

WebSettingsState currentSettings(const integrations::AppUpdater& updater,
                                 const integrations::UsageTelemetry& telemetry,
                                 const preferences::AppPreferences& preferences,
                                 const core::BundleInfo& bundle) {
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
                                   .error = preferences.error()});
}

WebWorkspaceState currentWorkspaceState(const store::AppStore& store,
                                        const integrations::AppUpdater& updater,
                                        const integrations::UsageTelemetry& telemetry,
                                        const preferences::AppPreferences& preferences,
                                        const core::BundleInfo& bundle) {
    WebWorkspaceState state;
    if (const auto& journal = store.sketchbook())
        state.sketchbook = journal->toJSON();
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
    state.settings = currentSettings(updater, telemetry, preferences, bundle);
    return state;
}

}  // namespace tessary::web
