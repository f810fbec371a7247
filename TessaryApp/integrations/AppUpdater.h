#pragma once

// The app's view of its software updates: whether it is configured for them,
// whether the user can check now, whether it checks on its own, which update
// is on offer and whether it is ready, and whether an installation is under
// way (the quit decision lets the app go without asking then).
//
// The work itself (reading the feed, verifying the signature, downloading,
// replacing the bundle, relaunching) belongs to an update framework behind
// UpdateFramework. The app is configured for updates only when its bundle
// names an https feed without credentials and a 32-byte Ed25519 public key;
// without that, or without a framework, there is no updater at all and the
// page shows updates as not configured.
//
// Observers connect to `willChange`, which fires just before any published
// value (canCheckForUpdates, automaticallyChecksForUpdates, availableUpdate)
// changes. Main thread only.

#include <sigc++/sigc++.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Lifetime.h"
#include "core/Observable.h"
#include "core/Result.h"
#include "core/Scheduler.h"
#include "web/BundleInfo.h"

namespace tessary::integrations {

// What the user answered to "install and relaunch?".
enum class UpdateChoice { install, dismiss, skip };

// Answers the framework's ready-to-install question; call it at most once.
using InstallReply = std::function<void(UpdateChoice)>;

// An update the framework is about to show.
struct UpdateItem {
    std::string displayVersion;
    bool critical = false;
    bool informationOnly = false;
};

// The update configuration read from the bundle's information.
struct UpdateConfiguration {
    static constexpr const char* feedKey = "TessaryUpdateFeedURL";
    static constexpr const char* publicKeyKey = "TessaryUpdatePublicKey";

    std::string feedURL;
    std::array<std::uint8_t, 32> publicKey{};

    // Nothing unless the feed is an "https" address with a host and neither a
    // user name nor a password, and the key is standard Base64 (padded, no
    // white space) of exactly 32 bytes.
    [[nodiscard]] static std::optional<UpdateConfiguration> read(const web::BundleInfo& bundle);
};

class AppUpdater;

// The update framework as the app drives it. It tells the updater of every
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

class AppUpdater {
  public:
    struct AvailableUpdate {
        std::string version;
        bool isReadyToInstall = false;
        bool operator==(const AvailableUpdate&) const = default;
    };

    // Makes the framework for a valid configuration, with this updater as the
    // delegate of its user interface. Returns nothing when there is no
    // framework to make.
    using FrameworkFactory = std::function<std::unique_ptr<UpdateFramework>(
        const UpdateConfiguration& configuration, AppUpdater& delegate)>;
    // Shows why the updater could not start, in a modal alert.
    using StartFailureAlert = std::function<void(const std::string& message)>;

    AppUpdater(const web::BundleInfo& bundle, core::Scheduler& scheduler,
               FrameworkFactory makeFramework, StartFailureAlert alert);
    ~AppUpdater();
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
    [[nodiscard]] bool isConfigured() const { return framework_ != nullptr; }

    // A check the user asked for; nothing without an updater.
    void checkForUpdates();
    // Nothing without an updater.
    void setAutomaticallyChecksForUpdates(bool enabled);

    // Installs the update on offer when it has this version and is ready;
    // anything else is ignored.
    void installUpdate(const std::string& version);
    // Answers the pending ready-to-install question, if there is one.
    void replyToInstallation(UpdateChoice choice);

    // ---- Delegate of the framework's user interface (main thread).

    [[nodiscard]] bool supportsGentleScheduledUpdateReminders() const { return true; }
    // The framework's own window shows a scheduled update only when it is
    // critical or carries information only; other offers appear in the page.
    [[nodiscard]] bool standardUserDriverShouldHandleShowingScheduledUpdate(
        const UpdateItem& item, bool immediateFocus) const;
    void willShowUpdate(const UpdateItem& item);
    // The update is downloaded and ready. Keeps `reply` for the page and
    // returns the reply that the framework's own ready-to-install window must
    // use instead, so that whichever answers first is the only answer.
    [[nodiscard]] InstallReply readyToInstall(InstallReply reply);
    void updateCycleWillFinish();

  private:
    template <class T>
    void assign(core::Observable<T>& field, T value) {
        if (field.get() != value)
            field.set(std::move(value));
    }
    void mirrorFramework();

    std::unique_ptr<UpdateFramework> framework_;
    std::optional<InstallReply> installationReply_;
    bool isInstalling_ = false;
    core::Observable<bool> canCheckForUpdates_{willChange, false};
    core::Observable<bool> automaticallyChecksForUpdates_{willChange, false};
    core::Observable<std::optional<AvailableUpdate>> availableUpdate_{willChange, std::nullopt};
    sigc::connection mirrored_;
    core::Lifetime lifetime_;
};

}  // namespace tessary::integrations
