#include "integrations/AppUpdateUserDriver.h"

#include "integrations/AppUpdater.h"

namespace tessary::integrations {

AppUpdateUserDriver::AppUpdateUserDriver(const updates::HostBundle& hostBundle,
                                         updates::StandardUserDriverDelegate* delegate,
                                         updates::UpdateWindows& windows)
    : StandardUserDriver(hostBundle, delegate, windows) {}

void AppUpdateUserDriver::setOwner(AppUpdater& owner, std::weak_ptr<const void> alive) {
    owner_ = &owner;
    ownerAlive_ = std::move(alive);
}

AppUpdater* AppUpdateUserDriver::owner() const {
    return ownerAlive_.expired() ? nullptr : owner_;
}

void AppUpdateUserDriver::showReadyToInstallAndRelaunch(updates::ChoiceReply reply) {
    if (AppUpdater* owner = this->owner()) {
        // An earlier pending answer is dropped without being called.
        owner->installationReply_ = std::move(reply);
        if (const auto& offer = owner->availableUpdate())
            owner->assign(owner->availableUpdate_,
                          std::optional(AppUpdater::AvailableUpdate{offer->version, true}));
    }
    // The standard window answers through the updater too: if the page
    // answered first, nothing is pending and the window's answer is ignored.
    StandardUserDriver::showReadyToInstallAndRelaunch(
        [owner = owner_, alive = ownerAlive_](updates::UpdateChoice choice) {
            if (!alive.expired() && owner->installationReply_)
                owner->replyToInstallation(choice);
        });
}

}  // namespace tessary::integrations
