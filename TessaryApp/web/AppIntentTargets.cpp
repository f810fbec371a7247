/*
 * Adapts the app's store, preferences, updater and telemetry to the four intent interfaces that
 * the page's dispatcher calls. Each nested class holds a reference to one object and forwards each
 * call to it, mostly unchanged. The few translations are these: clearing is done by setting
 * nothing, a flag becomes a doctrine opening, an optional offer is reduced to a yes or no, and a
 * refresh is moved to a later turn of the scheduler. AppIntentTargets owns one adapter of each
 * kind for its whole life and hands them out by reference.
 */
#include "web/AppIntentTargets.h"

namespace tessary::web {

class AppIntentTargets::Store final : public IntentStore {
  public:
    Store(store::AppStore& store, core::Scheduler& scheduler)
        : store_(store), scheduler_(scheduler) {}

    // Null when the store holds no snapshot; otherwise the address of the held value, read afresh
    // at each call.
    const model::DesktopSnapshot* snapshot() const override {
        const auto& held = store_.snapshot();
        return held ? &*held : nullptr;
    }
    std::optional<std::string> selectedID() const override { return store_.selectedID(); }
    model::WorkspaceSection section() const override { return store_.section(); }
    std::optional<model::DesktopAction> pendingAction() const override {
        return store_.pendingAction();
    }
    std::optional<std::string> repository() const override { return store_.repository(); }
    std::optional<std::string> error() const override { return store_.error(); }

    void setSelectedID(const std::string& id) override { store_.setSelectedID(id); }
    void setSection(model::WorkspaceSection section) override { store_.setSection(section); }
    // Clearing sets the store's value to nothing; the error and the notice below are cleared the
    // same way.
    void clearPendingAction() override { store_.setPendingAction(std::nullopt); }
    void setActionText(const std::string& text) override { store_.setActionText(text); }
    void clearError() override { store_.setError(std::nullopt); }
    // The store drops the source together with an absent error, so there is
    // nothing left to clear here.
    void clearErrorSource() override {}
    void clearNotice() override { store_.setNotice(std::nullopt); }

    void requestAction(const model::DesktopAction& action,
                       const std::optional<std::string>& text) override {
        store_.requestAction(action, text);
    }
    void submitAction() override { store_.submitAction(); }
    void openProject(const std::string& root) override { store_.openProject(root); }
    void closeProject(const std::string& root) override { store_.closeProject(root); }
    void openURL(const std::string& url) override { store_.openURL(url); }
    void openGeneralPage(const std::string& name) override { store_.openGeneralPage(name); }
    // The page sends a flag: true asks the store to reveal the doctrine, and false asks it to open
    // it.
    void openGeneralDoctrine(const std::string& name, bool reveal) override {
        store_.openGeneralDoctrine(
            name, reveal ? store::DoctrineOpening::reveal : store::DoctrineOpening::open);
    }
    void resizeWorkspace(const std::string& name, double value) override {
        store_.resizeWorkspace(name, value);
    }
    void markLogsSeen(const std::string& at, const std::string& repository) override {
        store_.markLogsSeen(at, repository);
    }
    void setSetupVisibility(bool visible, const std::string& repository) override {
        store_.setSetupVisibility(visible, repository);
    }
    void chooseRepository() override { store_.chooseRepository(); }
    void chooseRepositoryForNewWindow() override { store_.chooseRepositoryForNewWindow(); }
    void connect(const std::string& repository) override { store_.connect(repository); }
    // The page's message is handled before the refresh begins, on a later
    // turn of the main loop.
    void startRefresh() override {
        // The lambda captures this and runs after this call has returned, so it is wrapped in the
        // guard of lifetime_, which belongs to this adapter; lifetime_ is the last member, so it
        // is the first one destroyed.
        scheduler_.post(lifetime_.guard([this] { store_.refresh(); }));
    }

  private:
    store::AppStore& store_;
    core::Scheduler& scheduler_;
    // Ties posted work to this adapter's lifetime; see startRefresh.
    core::Lifetime lifetime_;
};

class AppIntentTargets::Preferences final : public IntentPreferences {
  public:
    explicit Preferences(preferences::AppPreferences& preferences) : preferences_(preferences) {}

    bool isLive() const override { return preferences_.live(); }
    void setLaunchAtLogin(bool enabled) override { preferences_.setLaunchAtLogin(enabled); }
    void setMenuEntry(bool enabled) override { preferences_.setMenuEntry(enabled); }
    void dismissMenuEntryOffer() override { preferences_.dismissMenuEntryOffer(); }
    void setNotifications(bool enabled) override { preferences_.setNotifications(enabled); }
    void setShowInMenuBar(bool shown) override { preferences_.setShowInMenuBar(shown); }
    void setShowInDock(bool shown) override { preferences_.setShowInDock(shown); }
    void setAppearance(platform::Appearance appearance) override {
        preferences_.setAppearance(appearance);
    }
    void openNotificationSettings() override { preferences_.openNotificationSettings(); }
    void openLoginItemsSettings() override { preferences_.openLoginItemSettings(); }

  private:
    preferences::AppPreferences& preferences_;
};

class AppIntentTargets::Updater final : public IntentUpdater {
  public:
    explicit Updater(integrations::AppUpdater& updater) : updater_(updater) {}

    bool isConfigured() const override { return updater_.isConfigured(); }
    // The page only learns whether an offer exists; the offer's version and readiness are not
    // passed through here.
    bool hasAvailableUpdate() const override { return updater_.availableUpdate().has_value(); }
    void installUpdate(const std::string& version) override { updater_.installUpdate(version); }
    void checkForUpdates() override { updater_.checkForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        updater_.setAutomaticallyChecksForUpdates(enabled);
    }

  private:
    integrations::AppUpdater& updater_;
};

class AppIntentTargets::Telemetry final : public IntentTelemetry {
  public:
    explicit Telemetry(integrations::UsageTelemetry& telemetry) : telemetry_(telemetry) {}
    void setEnabled(bool enabled) override { telemetry_.setEnabled(enabled); }

  private:
    integrations::UsageTelemetry& telemetry_;
};

// Each adapter is made once here and kept until the targets are destroyed; the referenced objects
// are not owned and must outlive them.
AppIntentTargets::AppIntentTargets(store::AppStore& store, preferences::AppPreferences& preferences,
                                   integrations::AppUpdater& updater,
                                   integrations::UsageTelemetry& telemetry,
                                   core::Scheduler& scheduler)
    : store_(std::make_unique<Store>(store, scheduler)),
      preferences_(std::make_unique<Preferences>(preferences)),
      updater_(std::make_unique<Updater>(updater)),
      telemetry_(std::make_unique<Telemetry>(telemetry)) {}

// Defined here, where the nested classes are complete, because each unique_ptr needs the full type
// to delete its adapter; a defaulted destructor in the header would not compile.
AppIntentTargets::~AppIntentTargets() = default;

// The adapters are never null after construction, so the returned references stay valid for the
// targets' whole life.
IntentStore& AppIntentTargets::store() {
    return *store_;
}
IntentPreferences& AppIntentTargets::preferences() {
    return *preferences_;
}
IntentUpdater& AppIntentTargets::updater() {
    return *updater_;
}
IntentTelemetry& AppIntentTargets::telemetry() {
    return *telemetry_;
}

}  // namespace tessary::web
