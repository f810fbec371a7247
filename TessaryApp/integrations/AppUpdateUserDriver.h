#pragma once

// The app's variant of the standard user driver: when an update is ready to
// install, the pending answer is also handed to the app's updater, so the
// page can install the update as well as the standard window. Whichever
// answers first is the only answer; the other goes nowhere.

#include <memory>

#include "updates/StandardUserDriver.h"

namespace tessary::integrations {

class AppUpdater;

class AppUpdateUserDriver final : public updates::StandardUserDriver {
  public:
    AppUpdateUserDriver(const updates::HostBundle& hostBundle,
                        updates::StandardUserDriverDelegate* delegate,
                        updates::UpdateWindows& windows);

    // The updater that made this driver, held weakly.
    void setOwner(AppUpdater& owner, std::weak_ptr<const void> alive);

    void showReadyToInstallAndRelaunch(updates::ChoiceReply reply) override;

  private:
    [[nodiscard]] AppUpdater* owner() const;

    AppUpdater* owner_ = nullptr;
    std::weak_ptr<const void> ownerAlive_;
};

}  // namespace tessary::integrations
