#pragma once

// What the page's intents act on, seen from the web workspace: the store, the
// preferences, the updater and the telemetry switch. The web workspace's
// coordinator adapts the app's objects to these; tests use recorders.
// Everything is called on the main thread.

#include <optional>
#include <string>
#include <string_view>

#include "model/DesktopAction.h"
#include "model/DesktopSnapshot.h"
#include "model/WorkspaceSection.h"
#include "platform/AppearanceService.h"

namespace tessary::web {

class IntentStore {
  public:
    virtual ~IntentStore() = default;

    [[nodiscard]] virtual const model::DesktopSnapshot* snapshot() const = 0;
    [[nodiscard]] virtual std::optional<std::string> selectedID() const = 0;
    [[nodiscard]] virtual model::WorkspaceSection section() const = 0;
    [[nodiscard]] virtual std::optional<model::DesktopAction> pendingAction() const = 0;
    [[nodiscard]] virtual std::optional<std::string> repository() const = 0;
    [[nodiscard]] virtual std::optional<std::string> error() const = 0;

    virtual void setSelectedID(const std::string& id) = 0;
    virtual void setSection(model::WorkspaceSection section) = 0;
    virtual void clearPendingAction() = 0;
    virtual void setActionText(const std::string& text) = 0;
    virtual void clearError() = 0;
    virtual void clearErrorSource() = 0;
    virtual void clearNotice() = 0;

    virtual void requestAction(const model::DesktopAction& action,
                               const std::optional<std::string>& text) = 0;
    virtual void submitAction() = 0;
    virtual void openProject(const std::string& root) = 0;
    virtual void closeProject(const std::string& root) = 0;
    virtual void openURL(const std::string& url) = 0;
    virtual void openGeneralPage(const std::string& name) = 0;
    virtual void openGeneralDoctrine(const std::string& name, bool reveal) = 0;
    virtual void resizeWorkspace(const std::string& name, double value) = 0;
    virtual void markLogsSeen(const std::string& at, const std::string& repository) = 0;
    virtual void setSetupVisibility(bool visible, const std::string& repository) = 0;
    virtual void chooseRepository() = 0;
    virtual void chooseRepositoryForNewWindow() = 0;
    virtual void connect(const std::string& repository) = 0;
    // Starts a refresh on the main thread without waiting for it.
    virtual void startRefresh() = 0;
};

class IntentPreferences {
  public:
    virtual ~IntentPreferences() = default;

    // True for the app's own preferences object; a test or preview object
    // touches nothing of the system.
    [[nodiscard]] virtual bool isLive() const = 0;

    virtual void setLaunchAtLogin(bool enabled) = 0;
    // A portable bundle's own entry in the desktop's app menu.
    virtual void setMenuEntry(bool enabled) = 0;
    virtual void dismissMenuEntryOffer() = 0;
    virtual void setNotifications(bool enabled) = 0;
    virtual void setShowInMenuBar(bool shown) = 0;
    virtual void setShowInDock(bool shown) = 0;
    virtual void setAppearance(platform::Appearance appearance) = 0;
    virtual void openNotificationSettings() = 0;
    // The desktop's settings for the programs that start at login.
    virtual void openLoginItemsSettings() = 0;
};

class IntentUpdater {
  public:
    virtual ~IntentUpdater() = default;

    // An updater exists (the app is configured for updates and it started).
    [[nodiscard]] virtual bool isConfigured() const = 0;
    [[nodiscard]] virtual bool hasAvailableUpdate() const = 0;

    virtual void installUpdate(const std::string& version) = 0;
    // A check the user asked for; it also presents an update on offer.
    virtual void checkForUpdates() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
};

class IntentTelemetry {
  public:
    virtual ~IntentTelemetry() = default;
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace tessary::web
