#pragma once

// The state document's values read from the app's four long-lived objects and
// the bundle, at the moment of the call.

#include <sigc++/sigc++.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/BundleInfo.h"
#include "core/Result.h"
#include "integrations/AppUpdater.h"
#include "integrations/UsageTelemetry.h"
#include "preferences/AppPreferences.h"
#include "store/AppStore.h"
#include "web/StateDocument.h"
#include "web/WebSettingsState.h"
#include "web/WebWorkspaceState.h"

namespace tessary::web {

// Why the web view runs without WebKit's sandbox, or nothing when it runs
// inside it; found once at start (platform/WebSandboxProbe.h).
using SandboxOff = std::optional<std::string>;

[[nodiscard]] WebSettingsState currentSettings(const integrations::AppUpdater& updater,
                                               const integrations::UsageTelemetry& telemetry,
                                               const preferences::AppPreferences& preferences,
                                               const core::BundleInfo& bundle,
                                               const SandboxOff& sandboxOff = std::nullopt);

// Whether the state takes a copy of the store's snapshot.
enum class SnapshotMember { copied, leftOut };

[[nodiscard]] WebWorkspaceState currentWorkspaceState(
    const store::AppStore& store, const integrations::AppUpdater& updater,
    const integrations::UsageTelemetry& telemetry, const preferences::AppPreferences& preferences,
    const core::BundleInfo& bundle, SnapshotMember snapshot = SnapshotMember::copied,
    const SandboxOff& sandboxOff = std::nullopt);

// The app's state document, built anew at each call from the objects' current
// values, except the snapshot's part: that is encoded once per snapshot the
// store takes and kept. In a busy workspace the snapshot is megabytes while a
// click or a keystroke changes a few bytes elsewhere; encoding it again for
// each of them made the user wait. The document holds that text as its
// snapshot part, shared rather than copied into a whole text; its bytes are
// those of currentWorkspaceState(...).jsonData().
class WorkspaceDocument : public sigc::trackable {
  public:
    WorkspaceDocument(store::AppStore& store, const integrations::AppUpdater& updater,
                      const integrations::UsageTelemetry& telemetry,
                      const preferences::AppPreferences& preferences,
                      const core::BundleInfo& bundle, SandboxOff sandboxOff = std::nullopt);
    WorkspaceDocument(const WorkspaceDocument&) = delete;
    WorkspaceDocument& operator=(const WorkspaceDocument&) = delete;

    [[nodiscard]] Result<StateDocument> build();

  private:
    void snapshotChanged();

    store::AppStore& store_;
    const integrations::AppUpdater& updater_;
    const integrations::UsageTelemetry& telemetry_;
    const preferences::AppPreferences& preferences_;
    const core::BundleInfo& bundle_;
    const SandboxOff sandboxOff_;
    // The encoded snapshot (nothing: the store has none), valid until the
    // store's snapshot changes.
    std::shared_ptr<const std::string> snapshotText_;
    bool snapshotStale_ = true;
    // Whether the text was checked to read back as JSON where it was made.
    bool snapshotChecked_ = false;
};

}  // namespace tessary::web
