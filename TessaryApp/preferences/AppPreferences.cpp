#include "preferences/AppPreferences.h"

#include <algorithm>
#include <memory>

#include "core/Log.h"
#include "preferences/NeedsYouPresentation.h"
#include "preferences/StoredPreferences.h"

namespace tessary::preferences {

namespace {

constexpr const char* addFailure = "The system did not add Tessary to your login items: ";
constexpr const char* removeFailure = "The system did not remove Tessary from your login items: ";
constexpr const char* menuEntryAddFailure = "Tessary could not add itself to the app menu: ";
constexpr const char* menuEntryRemoveFailure =
    "Tessary could not remove itself from the app menu: ";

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
      menuEntry_(willChange, MenuEntry::unavailable),
      menuEntryOffer_(willChange, false),
      notifications_(willChange, stored.notifications),
      notificationsBlocked_(willChange, false),
      // No tray item is shown yet, so the taskbar entry shows.
      showInDock_(willChange, true),
      trayItemShown_(willChange, false),
      error_(willChange),
      dockChoice_(stored.showInDock) {}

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
    dockChoice_ = true;
    showInDock_.set(true);
    write(keys::dock, true);
    applyDock();
}

void AppPreferences::setTrayItemShown(bool shown) {
    if (*trayItemShown_ == shown)
        return;
    trayItemShown_.set(shown);
    const bool dock = dockChoice_ || !trayItemUp();
    if (dock == *showInDock_)
        return;
    showInDock_.set(dock);
    applyDock(Raise::no);
}

bool AppPreferences::canHideTaskbarEntry() const {
    return !live() || seams_.taskbar.canHide();
}

bool AppPreferences::trayItemUp() const {
    return *trayItemShown_ && showInMenuBar();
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
    dockChoice_ = show || !trayItemUp();
    showInDock_.set(dockChoice_);
    write(keys::dock, dockChoice_);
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

void AppPreferences::setMenuEntry(bool on) {
    if (!live() || *menuEntry_ == MenuEntry::unavailable)
        return;
    assign(error_, std::optional<std::string>{});
    answerMenuEntryOffer();
    const Status changed = on ? seams_.menuEntry.add() : seams_.menuEntry.remove();
    if (!changed) {
        log::warning(std::string(on ? "adding" : "removing") +
                     " the menu entry failed: " + changed.error());
        error_.set((on ? menuEntryAddFailure : menuEntryRemoveFailure) + changed.error());
    }
    readMenuEntry();
}

void AppPreferences::dismissMenuEntryOffer() {
    if (live())
        answerMenuEntryOffer();
}

void AppPreferences::answerMenuEntryOffer() {
    assign(menuEntryOffer_, false);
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

namespace {

// What the notifications and the badge read of a snapshot: the waiting items
// and the projects (their titles name the project when several are open).
// The task that handles a snapshot later holds this much instead of a copy of
// the whole workspace, which is megabytes in a busy one.
model::DesktopSnapshot needsYouPart(const model::DesktopSnapshot& snapshot) {
    model::DesktopSnapshot part;
    part.version = snapshot.version;
    part.repo = snapshot.repo;
    part.projects = snapshot.projects;
    part.waiting = snapshot.waitingOnYou();
    return part;
}

}  // namespace

void AppPreferences::start(sigc::signal<void(const Snapshot&)>& snapshotPublished,
                           const Snapshot& current) {
    if (!live())
        return;
    seams_.appearance.apply(*appearance_);
    applyDock();
    readLoginItem();
    readMenuEntry();
    // Offered once: only by a portable bundle without its entry, and only at
    // the first start that finds it so.
    if (*menuEntry_ == MenuEntry::off &&
        !defaults_.boolean(keys::menuEntryOffered).value_or(false)) {
        write(keys::menuEntryOffered, true);
        assign(menuEntryOffer_, true);
    }
    if (*notifications_) {
        seams_.notifications.checkAvailability(
            lifetime_.guard([this](platform::NotificationAvailability answer) {
                notificationsBlocked_.set(answer == platform::NotificationAvailability::blocked);
            }));
    }

    // Each published snapshot is handled on a later turn of the main loop, in
    // a task of its own holding that very snapshot: of two snapshots published
    // in one turn, the items new in the first are announced too, even when
    // the second no longer lists them. A task queued before start() ran again
    // still runs: its snapshot was published, and the ledger must learn it.
    auto follow = [this](const Snapshot& published) {
        auto held = published
                        ? std::make_shared<const model::DesktopSnapshot>(needsYouPart(*published))
                        : std::shared_ptr<const model::DesktopSnapshot>();
        scheduler_.post(lifetime_.guard([this, held = std::move(held)] {
            notify(held.get());
            badge(held.get());
        }));
    };
    // The snapshot held now came through the signal already followed (or was
    // taken at the first start), so only another store's is new here.
    const bool sameStore = watched_.connected() && watchedSignal_ == &snapshotPublished;
    watched_.disconnect();
    watched_ = snapshotPublished.connect(follow);
    watchedSignal_ = &snapshotPublished;
    if (!sameStore)
        follow(current);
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
        seams_.notifications.post({item.id, needsYouTitle(*snapshot, item), needsYouBody(item),
                                   item.projectRoot, item.id});
    }
}

void AppPreferences::badge(const model::DesktopSnapshot* snapshot) {
    // Without a snapshot nothing says the waiting items went; connecting
    // publishes none before the engine's first reply, and the badge would
    // drop to zero and come back each time.
    if (!live() || !snapshot)
        return;
    // The real count: the dock writes it, and shortens a large one its own way.
    const std::size_t wanted = snapshot->waitingOnYou().size();
    if (seams_.badge.count() == wanted)
        return;
    seams_.badge.setCount(wanted);
}

void AppPreferences::applyDock(Raise raise) {
    if (!live())
        return;
    if (*showInDock_) {
        seams_.taskbar.apply(platform::TaskbarEntry::shown);
        return;
    }
    seams_.taskbar.apply(platform::TaskbarEntry::hidden);
    if (raise == Raise::yes)
        seams_.taskbar.activate();
}

void AppPreferences::readLoginItem() {
    launchAtLogin_.set(seams_.loginItem.status());
}

void AppPreferences::readMenuEntry() {
    assign(menuEntry_, seams_.menuEntry.status());
}

void AppPreferences::write(const char* key, bool value) {
    // As with the appearance, a failed write is not reported; the setting
    // holds for this run.
    (void)defaults_.setBoolean(key, value);
}

}  // namespace tessary::preferences
