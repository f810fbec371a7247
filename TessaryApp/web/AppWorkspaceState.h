#pragma once

// The state document's values read from the app's four long-lived objects and
// the bundle, at the moment of the call.

#include "core/BundleInfo.h"
#include "integrations/AppUpdater.h"
#include "integrations/UsageTelemetry.h"
#include "preferences/AppPreferences.h"
#include "store/AppStore.h"
#include "web/WebSettingsState.h"
#include "web/WebWorkspaceState.h"

namespace tessary::web {

[[nodiscard]] WebSettingsState currentSettings(const integrations::AppUpdater& updater,
                                               const integrations::UsageTelemetry& telemetry,
                                               const preferences::AppPreferences& preferences,
                                               const core::BundleInfo& bundle);

[[nodiscard]] WebWorkspaceState currentWorkspaceState(
    const store::AppStore& store, const integrations::AppUpdater& updater,
    const integrations::UsageTelemetry& telemetry, const preferences::AppPreferences& preferences,
    const core::BundleInfo& bundle);

}  // namespace tessary::web
