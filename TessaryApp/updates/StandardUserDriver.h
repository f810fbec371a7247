#pragma once

// The standard user driver: shows the update cycle in the standard update
// windows, and asks its delegate before showing an update that a scheduled
// check found, so an app can offer such updates its own, gentler way.
//
// An update that the driver does not show is kept with its reply until the
// user asks to see it (showUpdateInFocus) or the cycle ends.

#include <optional>

#include "updates/Installation.h"
#include "updates/UpdateWindows.h"
#include "updates/UserDriver.h"

namespace tessary::updates {

class StandardUserDriverDelegate {
  public:
    virtual ~StandardUserDriverDelegate() = default;
    // Whether scheduled updates may be offered gently, outside the windows.
    [[nodiscard]] virtual bool supportsGentleScheduledUpdateReminders() const { return false; }
    // Asked for each scheduled update while gentle reminders are supported:
    // true lets the windows show it.
    [[nodiscard]] virtual bool standardUserDriverShouldHandleShowingScheduledUpdate(
        const UpdateItem& item, bool immediateFocus) const {
        (void)item;
        (void)immediateFocus;
        return true;
    }
    virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                           const UpdateItem& item,
                                                           const UserUpdateState& state) {
        (void)handleShowingUpdate;
        (void)item;
        (void)state;
    }
    virtual void standardUserDriverWillFinishUpdateSession() {}
};

class StandardUserDriver : public UserDriver {
  public:
    StandardUserDriver(const HostBundle& hostBundle, StandardUserDriverDelegate* delegate,
                       UpdateWindows& windows);

    void showUserInitiatedUpdateCheck(std::function<void()> cancel) override;
    void showUpdateFound(const UpdateItem& item, const UserUpdateState& state,
                         ChoiceReply reply) override;
    void showUpdateInFocus() override;
    void showDownloadInitiated(std::function<void()> cancel) override;
    void showDownloadProgress(std::uint64_t received, std::uint64_t total) override;
    void showExtractingUpdate() override;
    void showReadyToInstallAndRelaunch(ChoiceReply reply) override;
    void showInstallingUpdate() override;
    void showUpdateNotFound(const std::string& runningVersion,
                            std::function<void()> acknowledge) override;
    void showUpdaterError(const std::string& message, std::function<void()> acknowledge) override;
    void dismissUpdateInstallation() override;

  private:
    void present(const UpdateItem& item, ChoiceReply reply);

    std::string runningVersion_;
    StandardUserDriverDelegate* delegate_;
    UpdateWindows& windows_;
    // The update found and not shown yet, with its reply.
    std::optional<UpdateItem> heldItem_;
    ChoiceReply heldReply_;
    std::string shownVersion_;
};

}  // namespace tessary::updates
