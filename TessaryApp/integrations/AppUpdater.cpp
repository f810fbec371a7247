/*
 * Builds the app's updater over an UpdateFramework made by a factory and mirrors the framework's
 * two properties into Observable fields that fire willChange. The constructor leaves no framework
 * when the bundle cannot be replaced, when configuration, build number, factory or windows are
 * missing, or when start fails. Property values reach the fields only through tasks posted to the
 * scheduler and guarded by lifetime_. The ready-to-install answer is stored by AppUpdateUserDriver
 * and consumed once by replyToInstallation; the delegate callbacks clear it when an update is
 * shown or a session ends.
 */
#include "integrations/AppUpdater.h"

namespace tessary::integrations {

namespace {

// The app's own updater seen as the framework's.
class StandardFramework final : public UpdateFramework {
  public:
    StandardFramework(const updates::HostBundle& hostBundle,
                      const updates::HostBundle& applicationBundle, updates::UserDriver& userDriver,
                      updates::UpdaterEnvironment environment)
        : updater_(hostBundle, applicationBundle, userDriver, std::move(environment)) {
        // Forwards every change of the wrapped updater as this framework's own change.
        updater_.changed.connect([this] { changed.emit(); });
    }

    Status start() override { return updater_.start(); }
    void checkForUpdates() override { updater_.checkForUpdates(); }
    bool canCheckForUpdates() const override { return updater_.canCheckForUpdates(); }
    bool automaticallyChecksForUpdates() const override {
        return updater_.automaticallyChecksForUpdates();
    }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        updater_.setAutomaticallyChecksForUpdates(enabled);
    }

  private:
    updates::Updater updater_;
};

}  // namespace

AppUpdater::FrameworkFactory AppUpdater::standardFramework(
    updates::UpdaterEnvironment environment) {
    // The environment is captured by value, so each factory call gets its own copy.
    return [environment](const updates::HostBundle& hostBundle,
                         const updates::HostBundle& applicationBundle,
                         updates::UserDriver& userDriver) -> std::unique_ptr<UpdateFramework> {
        return std::make_unique<StandardFramework>(hostBundle, applicationBundle, userDriver,
                                                   environment);
    };
}

AppUpdater::AppUpdater(const updates::HostBundle& bundle, core::Scheduler& scheduler,
                       FrameworkFactory makeFramework, updates::UpdateWindows* windows,
                       StartFailureAlert alert)
    : scheduler_(scheduler) {
    // A bundle that this user cannot replace is the package manager's to
    // update, whatever its information says.
    if (!bundle.directory.empty() && !updates::canReplaceBundle(bundle.directory)) {
        // Returning here leaves updater_ null: isConfigured is false while isManagedBySystem is
        // true. An empty directory skips this check.
        managedBySystem_ = true;
        return;
    }
    // A development build has no build number to compare with the feed's.
    if (!UpdateConfiguration::read(bundle.info) || !bundle.build() || !makeFramework || !windows)
        return;

    // This object is the driver's delegate; the weak token from lifetime_ lets the driver's
    // install callbacks stop reaching it once it is destroyed.
    userDriver_ = std::make_unique<AppUpdateUserDriver>(bundle, this, *windows);
    userDriver_->setOwner(*this, lifetime_.watch());
    updater_ = makeFramework(bundle, bundle, *userDriver_);
    if (!updater_)
        return;
    observeUpdater();

    const Status started = updater_->start();
    if (started)
        return;
    // The connection is dropped before the framework is destroyed, and observing again with
    // updater_ null delivers false for both properties.
    observed_.disconnect();
    updater_.reset();
    observeUpdater();
    // The alert waits for the start-up path to return, as a modal dialog
    // inside construction would stall the whole launch.
    if (alert)
        scheduler.post([alert = std::move(alert), message = started.error()] { alert(message); });
}

AppUpdater::~AppUpdater() {
    // Stops the framework's signal from posting deliveries once teardown begins.
    observed_.disconnect();
}

void AppUpdater::observeUpdater() {
    // Values arrive on a later turn of the main loop, the first one too.
    const auto deliver = lifetime_.guard([this] {
        assign(canCheckForUpdates_, updater_ && updater_->canCheckForUpdates());
        assign(automaticallyChecksForUpdates_,
               updater_ && updater_->automaticallyChecksForUpdates());
    });
    if (updater_)
        observed_ = updater_->changed.connect([this, deliver] { scheduler_.post(deliver); });
    scheduler_.post(deliver);
}

void AppUpdater::checkForUpdates() {
    if (updater_)
        updater_->checkForUpdates();
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    if (updater_)
        updater_->setAutomaticallyChecksForUpdates(enabled);
}

void AppUpdater::installUpdate(const std::string& version) {
    const auto& offer = availableUpdate();
    // Both the version and readiness must match: asking to install "2.1" after the offer became
    // "2.2" does nothing.
    if (!offer || offer->version != version || !offer->isReadyToInstall)
        return;
    replyToInstallation(UpdateChoice::install);
}

void AppUpdater::replyToInstallation(UpdateChoice choice) {
    if (!installationReply_)
        return;
    // Taking the reply out before calling it means a reentrant call during reply(choice) finds
    // nothing pending.
    InstallReply reply = std::move(*installationReply_);
    installationReply_.reset();
    assign(availableUpdate_, std::optional<AvailableUpdate>{});
    // Any choice other than install leaves isInstalling false.
    isInstalling_ = choice == UpdateChoice::install;
    reply(choice);
}

bool AppUpdater::standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem& item,
                                                                      bool) const {
    // Every other scheduled offer returns false and appears in the page instead.
    return item.critical || item.informationOnly;
}

void AppUpdater::standardUserDriverWillHandleShowingUpdate(bool, const UpdateItem& item,
                                                           const updates::UserUpdateState&) {
    // A newly shown update drops any earlier answer without calling it and starts as not ready;
    // the user driver marks it ready later.
    installationReply_.reset();
    assign(availableUpdate_, std::optional(AvailableUpdate{item.displayVersion, false}));
}

void AppUpdater::standardUserDriverWillFinishUpdateSession() {
    // The end of a session clears the offer, the pending answer and the installing flag together.
    installationReply_.reset();
    assign(availableUpdate_, std::optional<AvailableUpdate>{});
    isInstalling_ = false;
}

}  // namespace tessary::integrations
