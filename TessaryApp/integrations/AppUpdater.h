#pragma once

// The app's view of its software updates: whether it is configured for them,
// whether the user can check now, whether it checks on its own, which update
// is on offer and whether it is ready, and whether an installation is under
// way (the quit decision lets the app go without asking then).
//
// The work itself (reading the signed feed, downloading, verifying, replacing
// the bundle, relaunching) belongs to the update framework (updates::Updater
// behind UpdateFramework). The app is configured for updates only when its
// bundle names an https feed without credentials and a 32-byte Ed25519
// public key, has a build number, and can be replaced by this user; without
// that, or without a framework, there is no updater at all. A bundle this
// user cannot replace (one installed by the package manager) is updated by
// the system, and the page says so.
//
// Observers connect to `willChange`, which fires just before any published
// value (canCheckForUpdates, automaticallyChecksForUpdates, availableUpdate)
// changes. Main thread only.

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Lifetime.h"
#include "core/Observable.h"
#include "core/Result.h"
#include "core/Scheduler.h"
#include "integrations/AppUpdateUserDriver.h"
#include "updates/Installation.h"
#include "updates/UpdateConfiguration.h"
#include "updates/UpdateWindows.h"
#include "updates/Updater.h"
#include "updates/UserDriver.h"

namespace tessary::integrations {

using updates::UpdateChoice;
using updates::UpdateConfiguration;
using updates::UpdateItem;

// Answers the framework's ready-to-install question; call it at most once.
using InstallReply = updates::ChoiceReply;

// The update framework's updater as the app drives it. It tells of every
// change of its two properties through `changed`, on the main thread.
class UpdateFramework {
  public:
    virtual ~UpdateFramework() = default;

    // Starts scheduled checks; an error text when the framework cannot run.
    [[nodiscard]] virtual Status start() = 0;
    // A check the user asked for; it also presents an update on offer.
    virtual void checkForUpdates() = 0;
    [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;

    sigc::signal<void()> changed;
};

class AppUpdater : public updates::StandardUserDriverDelegate {
  public:
    struct AvailableUpdate {
        std::string version;
        bool isReadyToInstall = false;
        bool operator==(const AvailableUpdate&) const = default;
    };

    // Makes the framework's updater from the host bundle, the application
    // bundle and the user driver; nothing when there is no framework.
    using FrameworkFactory = std::function<std::unique_ptr<UpdateFramework>(
        const updates::HostBundle& hostBundle, const updates::HostBundle& applicationBundle,
        updates::UserDriver& userDriver)>;
    // Shows why the updater could not start, in a modal alert.
    using StartFailureAlert = std::function<void(const std::string& message)>;

    // The app's own updater over updates::Updater in this environment.
    [[nodiscard]] static FrameworkFactory standardFramework(
        updates::UpdaterEnvironment environment);

    // Without windows or a factory there is no updater.
    AppUpdater(const updates::HostBundle& bundle, core::Scheduler& scheduler,
               FrameworkFactory makeFramework, updates::UpdateWindows* windows,
               StartFailureAlert alert);
    ~AppUpdater() override;
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    sigc::signal<void()> willChange;

    [[nodiscard]] bool canCheckForUpdates() const { return *canCheckForUpdates_; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const {
        return *automaticallyChecksForUpdates_;
    }
    [[nodiscard]] const std::optional<AvailableUpdate>& availableUpdate() const {
        return *availableUpdate_;
    }
    [[nodiscard]] bool isInstalling() const { return isInstalling_; }
    // An updater exists: the app is configured and the framework started.
    [[nodiscard]] bool isConfigured() const { return updater_ != nullptr; }
    // The bundle cannot be replaced by this user: the system updates it.
    [[nodiscard]] bool isManagedBySystem() const { return managedBySystem_; }

    // A check the user asked for; nothing without an updater.
    void checkForUpdates();
    // Nothing without an updater.
    void setAutomaticallyChecksForUpdates(bool enabled);

    // Installs the update on offer when it has this version and is ready;
    // anything else is ignored.
    void installUpdate(const std::string& version);
    // Answers the pending ready-to-install question, if there is one.
    void replyToInstallation(UpdateChoice choice);

    // ---- Delegate of the standard user driver (main thread).

    [[nodiscard]] bool supportsGentleScheduledUpdateReminders() const override { return true; }
    // The standard windows show a scheduled update only when it is critical
    // or carries information only; other offers appear in the page.
    [[nodiscard]] bool standardUserDriverShouldHandleShowingScheduledUpdate(
        const UpdateItem& item, bool immediateFocus) const override;
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item,
                                                   const updates::UserUpdateState& state) override;
    void standardUserDriverWillFinishUpdateSession() override;

  private:
    friend class AppUpdateUserDriver;

    template <class T>
    void assign(core::Observable<T>& field, T value) {
        if (field.get() != value)
            field.set(std::move(value));
    }
    void observeUpdater();

    core::Scheduler& scheduler_;
    std::unique_ptr<AppUpdateUserDriver> userDriver_;
    std::unique_ptr<UpdateFramework> updater_;
    std::optional<InstallReply> installationReply_;
    bool isInstalling_ = false;
    bool managedBySystem_ = false;
    core::Observable<bool> canCheckForUpdates_{willChange, false};
    core::Observable<bool> automaticallyChecksForUpdates_{willChange, false};
    core::Observable<std::optional<AvailableUpdate>> availableUpdate_{willChange, std::nullopt};
    sigc::connection observed_;
    core::Lifetime lifetime_;
};

}  // namespace tessary::integrations
