/*
 * Turns each step of the update cycle into a call on UpdateWindows. A found update is either
 * presented at once or, for a scheduled check that the delegate chooses to remind about gently,
 * held with its reply until showUpdateInFocus presents it or dismissUpdateInstallation drops it.
 * present records the version it shows, and the downloading and ready-to-install windows reuse it,
 * so they name a version only after an update was presented.
 */
#include "updates/StandardUserDriver.h"

namespace tessary::updates {

StandardUserDriver::StandardUserDriver(const HostBundle& hostBundle,
                                       StandardUserDriverDelegate* delegate, UpdateWindows& windows)
    : runningVersion_(hostBundle.info.version()), delegate_(delegate), windows_(windows) {}

void StandardUserDriver::showUserInitiatedUpdateCheck(std::function<void()> cancel) {
    windows_.showChecking(std::move(cancel));
}

void StandardUserDriver::showUpdateFound(const UpdateItem& item, const UserUpdateState& state,
                                         ChoiceReply reply) {
    // An update is held only when all four hold: the check was scheduled, there is a delegate, it
    // supports gentle reminders, and it declines to let the windows show this one. With no
    // delegate, every update is shown.
    const bool gentle = !state.userInitiated && delegate_ &&
                        delegate_->supportsGentleScheduledUpdateReminders() &&
                        !delegate_->standardUserDriverShouldHandleShowingScheduledUpdate(
                            item, windows_.applicationIsActive());
    // The delegate learns the choice before it takes effect: true when the windows show the
    // update, false when it is held.
    if (delegate_)
        delegate_->standardUserDriverWillHandleShowingUpdate(!gentle, item, state);
    if (gentle) {
        heldItem_ = item;
        heldReply_ = std::move(reply);
        return;
    }
    present(item, std::move(reply));
}

void StandardUserDriver::showUpdateInFocus() {
    if (!heldItem_)
        return;
    // Taking the held item out clears it, so a second call finds nothing and returns.
    const UpdateItem item = *std::exchange(heldItem_, std::nullopt);
    if (delegate_)
        delegate_->standardUserDriverWillHandleShowingUpdate(true, item, {true});
    present(item, std::exchange(heldReply_, nullptr));
}

void StandardUserDriver::present(const UpdateItem& item, ChoiceReply reply) {
    shownVersion_ = item.displayVersion;
    windows_.showAvailable({item.displayVersion, runningVersion_, item.critical,
                            item.informationOnly, item.informationURL, item.notes, item.notesURL},
                           std::move(reply));
}

void StandardUserDriver::showDownloadInitiated(std::function<void()> cancel) {
    windows_.showDownloading(shownVersion_, std::move(cancel));
}

void StandardUserDriver::showDownloadProgress(std::uint64_t received, std::uint64_t total) {
    windows_.showProgress(received, total);
}

void StandardUserDriver::showExtractingUpdate() {
    windows_.showWorking("Checking the update\u2026");
}

void StandardUserDriver::showReadyToInstallAndRelaunch(ChoiceReply reply) {
    windows_.showReadyToInstall(shownVersion_, [reply = std::move(reply)](bool install) {
        // The window answers yes or no; dismissing is the only choice other than installing.
        reply(install ? UpdateChoice::install : UpdateChoice::dismiss);
    });
}

void StandardUserDriver::showInstallingUpdate() {
    windows_.showWorking("Installing the update\u2026");
}

void StandardUserDriver::showUpdateNotFound(const std::string& runningVersion,
                                            std::function<void()> acknowledge) {
    windows_.showUpToDate(runningVersion, std::move(acknowledge));
}

void StandardUserDriver::showUpdaterError(const std::string& message,
                                          std::function<void()> acknowledge) {
    windows_.showError(message, std::move(acknowledge));
}

void StandardUserDriver::dismissUpdateInstallation() {
    // The held reply is dropped without being called, so a gently held update gets no answer.
    heldItem_.reset();
    heldReply_ = nullptr;
    windows_.close();
    if (delegate_)
        delegate_->standardUserDriverWillFinishUpdateSession();
}

}  // namespace tessary::updates
