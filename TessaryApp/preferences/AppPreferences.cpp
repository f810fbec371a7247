#include "preferences/AppPreferences.h"

#include <algorithm>

#include "core/Log.h"
#include "preferences/NeedsYouPresentation.h"
#include "preferences/StoredPreferences.h"

namespace tessary::preferences {

namespace {

constexpr const char* addFailure = "The system did not add Tessary to your login items: ";
constexpr const char* removeFailure = "The system did not remove Tessary from your login items: ";

}  // namespace

AppPreferences::AppPreferences(platform::Defaults& defaults, core::Scheduler& scheduler,
                               DesktopSeams seams, SystemAccess access)
    : AppPreferences(defaults, scheduler, seams, access, readStoredPreferences(defaults)) {}

AppPreferences::AppPreferences(platform::Defaults& defaults, core::Scheduler& scheduler,
                               DesktopSeams seams, SystemAccess access,
                               const StoredPreferences& stored)
    : defaults_(defaults),
      scheduler_(scheduler),
      seams_(seams),
      access_(access),
      appearance_(willChange, stored.appearance),
      launchAtLogin_(willChange, LoginItem::off),
      notifications_(willChange, stored.notifications),
      notificationsBlocked_(willChange, false),
      showInDock_(willChange, stored.showInDock),
      error_(willChange) {}

AppPreferences::~AppPreferences() {
    watched_.disconnect();
}

bool AppPreferences::showInMenuBar() const {
    return readShowInMenuBar(defaults_);
}

void AppPreferences::setShowInMenuBar(bool show) {
    willChange.emit();
    write(keys::menuBar, show);
    if (show)
        return;
    showInDock_.set(true);
    write(keys::dock, true);
    applyDock();
}

void AppPreferences::setAppearance(Appearance appearance) {
    appearance_.set(appearance);
    // A failed write is not reported: the choice holds for this run, and the
    // defaults store keeps its file intact.
    (void)defaults_.setString(keys::appearance, platform::rawValue(appearance));
    if (live())
        seams_.appearance.apply(appearance);
}

void AppPreferences::setShowInDock(bool show) {
    showInDock_.set(show || !showInMenuBar());
    write(keys::dock, *showInDock_);
    applyDock();
}

void AppPreferences::setLaunchAtLogin(bool on) {
    if (!live())
        return;
    assign(error_, std::optional<std::string>{});
    const Status changed = on ? seams_.loginItem.registerItem() : seams_.loginItem.unregisterItem();
    if (!changed) {
        log::warning(std::string(on ? "adding" : "removing") +
                     " the login item failed: " + changed.error());
        error_.set((on ? addFailure : removeFailure) + changed.error());
    }
    // Read back in every case: the desktop has the last word on the status.
    readLoginItem();
}

void AppPreferences::setNotifications(bool on) {
    if (!live())
        return;
    assign(error_, std::optional<std::string>{});
    notificationRequest_.renew();
    if (!on) {
        notifications_.set(false);
        write(keys::notifications, false);
        return;
    }
    seams_.notifications.checkAvailability(lifetime_.guard(
        [this, asked = notificationRequest_](auto answer) { answerNotifications(asked, answer); }));
}

void AppPreferences::answerNotifications(core::Generation asked,
                                         platform::NotificationAvailability answer) {
    if (asked != notificationRequest_)
        return;
    const bool granted = answer == platform::NotificationAvailability::available;
    notifications_.set(granted);
    notificationsBlocked_.set(!granted);
    write(keys::notifications, granted);
}

void AppPreferences::openNotificationSettings() {
    if (live())
        seams_.settings.open(platform::SettingsPane::notifications);
}

void AppPreferences::openLoginItemSettings() {
    if (live())
        seams_.settings.open(platform::SettingsPane::loginItems);
}

void AppPreferences::start(sigc::signal<void()>& snapshotWillChange,
                           std::function<const Snapshot&()> currentSnapshot) {
    if (!live())
        return;
    seams_.appearance.apply(*appearance_);
    applyDock();
    readLoginItem();
    if (*notifications_) {
        seams_.notifications.checkAvailability(
            lifetime_.guard([this](platform::NotificationAvailability answer) {
                notificationsBlocked_.set(answer == platform::NotificationAvailability::blocked);
            }));
    }

    // Each publication is handled on a later turn of the main loop, with the
    // value the store holds by then; a burst of changes in one turn may so be
    // seen once, never missed.
    auto follow = [this, read = std::move(currentSnapshot), subscription = ++subscription_] {
        scheduler_.post(lifetime_.guard([this, read, subscription] {
            // A later start() replaced this subscription, or the store is gone.
            if (subscription != subscription_ || !watched_.connected())
                return;
            const auto& current = read();
            const model::DesktopSnapshot* held = current ? &*current : nullptr;
            notify(held);
            badge(held);
        }));
    };
    watched_.disconnect();
    watched_ = snapshotWillChange.connect(follow);
    follow();
}

void AppPreferences::notify(const model::DesktopSnapshot* snapshot) {
    // The ledger learns every snapshot, so items seen while nothing may be
    // shown are never announced later.
    const auto fresh = ledger_.newlyWaiting(snapshot);
    if (!live() || !*notifications_ || *notificationsBlocked_ || seams_.focus.isActive() ||
        fresh.empty())
        return;
    const auto count = std::min(fresh.size(), maxNotificationsPerSnapshot);
    for (std::size_t index = 0; index < count; ++index) {
        const auto& item = fresh[index];
        seams_.notifications.post(
            {item.id, needsYouTitle(*snapshot, item), item.title, item.projectRoot});
    }
}

void AppPreferences::badge(const model::DesktopSnapshot* snapshot) {
    if (!live())
        return;
    const auto wanted = badgeLabel(snapshot ? snapshot->waitingOnYou().size() : 0);
    if (seams_.badge.label() == wanted)
        return;
    seams_.badge.setLabel(wanted);
}

void AppPreferences::applyDock() {
    if (!live())
        return;
    if (*showInDock_) {
        seams_.taskbar.apply(platform::TaskbarEntry::shown);
        return;
    }
    seams_.taskbar.apply(platform::TaskbarEntry::hidden);
    seams_.taskbar.activate();
}

void AppPreferences::readLoginItem() {
    launchAtLogin_.set(seams_.loginItem.status());
}

void AppPreferences::write(const char* key, bool value) {
    // As with the appearance, a failed write is not reported; the setting
    // holds for this run.
    (void)defaults_.setBoolean(key, value);
}

}  // namespace tessary::preferences
