// AppPreferences over fake desktop seams: the settings' rules, what reaches
// the desktop, and the needs-you notifications and badge.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Snapshots.h"
#include "core/VirtualScheduler.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLauncherBadge.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeNotificationService.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "platform/MemoryDefaults.h"
#include "preferences/AppPreferences.h"

namespace tessary {
namespace {

using platform::Appearance;
using platform::LoginItem;
using platform::NotificationAvailability;
using platform::TaskbarEntry;
using preferences::AppPreferences;
using preferences::SystemAccess;
using testing::waitingSnapshot;
namespace keys = preferences::keys;

// The fixture owns the fakes, the in-memory defaults and the snapshot feed that every
// AppPreferences from make() is built over. Tests can therefore build several preferences, reset
// members between cases and inspect what reached each fake. The scheduler is virtual: work the
// preferences queue runs only when a test calls runPending, which stands for a later turn of the
// main loop.
class AppPreferencesTest : public ::testing::Test {
  protected:
    // Passes the fixture's members as the desktop seams. Access defaults to live;
    // SystemAccess::none gives preferences that, by the tests below, change only their stored
    // keys.
    std::unique_ptr<AppPreferences> make(SystemAccess access = SystemAccess::live) {
        auto made = std::make_unique<AppPreferences>(
            defaults, scheduler,
            preferences::DesktopSeams{appearance, taskbar, loginItem, notifications, focus, badge,
                                      settings, menuEntry},
            access);
        // Counts willChange signals, so tests can check that observers were told.
        made->willChange.connect([this] { ++changes; });
        return made;
    }

    // Preferences that want notifications and are allowed to show them.
    std::unique_ptr<AppPreferences> makeNotifying() {
        // The stored wish is set before construction. Start then asks the desktop,
        // answer(available) grants it, and runPending handles what start queued, leaving
        // preferences that can post.
        defaults.storeRaw(keys::notifications, true);
        auto made = make();
        startFollowing(*made, snapshot);
        notifications.answer(NotificationAvailability::available);
        scheduler.runPending();
        return made;
    }

    // Snapshots are handled on a later turn, so publishing sets the feed and then runs that turn.
    void publish(const model::DesktopSnapshot& next) {
        snapshot.set(next);
        scheduler.runPending();
    }

    void startFollowing(AppPreferences& prefs, core::Observable<AppPreferences::Snapshot>& feed) {
        // Passes the feed's change signal and its current value, so start can also handle what is
        // already published.
        prefs.start(feed.didChange(), feed.get());
    }

    // Identifiers of the posted notifications, in posting order.
    std::vector<std::string> postedIds() const {
        std::vector<std::string> ids;
        for (const auto& posted : notifications.posted)
            ids.push_back(posted.identifier);
        return ids;
    }

    platform::MemoryDefaults defaults;
    core::VirtualScheduler scheduler;
    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FakeNotificationService notifications;
    // Set true in the Hold::active case; by that test, items that arrive while it is set are never
    // announced later.
    platform::FocusFlag focus;
    platform::FakeLauncherBadge badge;
    platform::FakeSystemSettings settings;
    platform::FakeMenuEntry menuEntry;
    // The feed that tests publish into; nullopt means no snapshot is held, as while connecting.
    core::Observable<AppPreferences::Snapshot> snapshot;
    int changes = 0;
};

TEST_F(AppPreferencesTest, StartsFromTheStoredKeysWithoutWriting) {
    defaults.storeRaw(keys::appearance, "dark");
    defaults.storeRaw(keys::dock, false);
    // Taken after the raw stores, so only writes by the preferences would move it.
    const auto writes = defaults.writeCount();
    auto prefs = make();
    EXPECT_EQ(prefs->appearance(), Appearance::dark);
    // No tray item is shown yet, so the taskbar entry stays for now.
    EXPECT_TRUE(prefs->showInDock());
    EXPECT_TRUE(prefs->showInMenuBar());
    EXPECT_FALSE(prefs->trayItemShown());
    EXPECT_EQ(prefs->launchAtLogin(), LoginItem::off);
    EXPECT_FALSE(prefs->notificationsBlocked());
    EXPECT_FALSE(prefs->error());
    EXPECT_FALSE(prefs->ledger().known());
    EXPECT_EQ(defaults.writeCount(), writes);
}

// Each case sets both stored keys, has a tray host show the tray item when the menu bar is on,
// makes one change, and checks both values, the stored dock key and the last taskbar entry
// applied. For example, hiding the dock icon while the menu bar is off keeps it shown, and turning
// the menu bar off while the dock icon is hidden brings the icon back.
TEST_F(AppPreferencesTest, DockAndMenuBarAreNeverBothHidden) {
    enum class Op { dock, menuBar };
    struct Case {
        const char* name;
        bool dockBefore, menuBarBefore;
        Op op;
        bool value;
        bool dockAfter, menuBarAfter;
        std::optional<TaskbarEntry> applied;
    };
    const Case cases[] = {
        {"hide the dock icon", true, true, Op::dock, false, false, true, TaskbarEntry::hidden},
        {"hide the dock icon while the menu bar is off", true, false, Op::dock, false, true, false,
         TaskbarEntry::shown},
        {"show the dock icon", false, true, Op::dock, true, true, true, TaskbarEntry::shown},
        {"menu bar off while the dock icon is hidden", false, true, Op::menuBar, false, true, false,
         TaskbarEntry::shown},
        {"menu bar off while the dock icon shows", true, true, Op::menuBar, false, true, false,
         TaskbarEntry::shown},
        {"menu bar on leaves the dock alone", false, true, Op::menuBar, true, false, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Reset, so stored keys and taskbar records do not carry over between cases.
        defaults = {};
        taskbar = {};
        defaults.storeRaw(keys::dock, c.dockBefore);
        defaults.storeRaw(keys::menuBar, c.menuBarBefore);
        auto prefs = make();
        // A tray host shows the tray item whenever it is on.
        prefs->setTrayItemShown(c.menuBarBefore);
        // Cleared after the tray item shows, so only what the one change applies is checked.
        taskbar = {};
        changes = 0;

        if (c.op == Op::dock)
            prefs->setShowInDock(c.value);
        else
            prefs->setShowInMenuBar(c.value);

        EXPECT_EQ(prefs->showInDock(), c.dockAfter) << c.name;
        EXPECT_EQ(prefs->showInMenuBar(), c.menuBarAfter) << c.name;
        EXPECT_GT(changes, 0) << c.name << ": observers are told";
        // The dock key is checked only where the change could touch it: a dock change, or turning
        // the menu bar off.
        if (c.op == Op::dock || !c.value) {
            EXPECT_EQ(defaults.boolean(keys::dock), c.dockAfter) << c.name;
        }
        // nullopt stands for nothing applied by the change.
        EXPECT_EQ(taskbar.applied.empty() ? std::nullopt : std::optional(taskbar.applied.back()),
                  c.applied)
            << c.name;
        // Only a hide asked for here is expected to activate the app, and only once; showing does
        // not.
        EXPECT_EQ(taskbar.activations, c.applied == TaskbarEntry::hidden ? 1 : 0) << c.name;
    }
}

// A stored hide is held back while no tray item shows. It takes effect when a tray item appears
// and lapses again when the tray item goes.
TEST_F(AppPreferencesTest, TheTaskbarEntryStaysUntilATrayHostShowsTheTrayItem) {
    defaults.storeRaw(keys::dock, false);
    auto prefs = make();
    EXPECT_TRUE(prefs->showInDock()) << "no tray item yet: the window must stay reachable";

    // The tray item shows: the stored choice applies, without raising the app.
    changes = 0;
    prefs->setTrayItemShown(true);
    EXPECT_TRUE(prefs->trayItemShown());
    EXPECT_FALSE(prefs->showInDock());
    EXPECT_EQ(taskbar.applied, std::vector{TaskbarEntry::hidden});
    EXPECT_EQ(taskbar.activations, 0);
    EXPECT_GT(changes, 0) << "the page learns it";

    // The tray host goes away: the taskbar entry comes back.
    prefs->setTrayItemShown(false);
    EXPECT_TRUE(prefs->showInDock());
    EXPECT_EQ(taskbar.applied.back(), TaskbarEntry::shown);

    // Hiding the taskbar entry while no tray item shows keeps it.
    prefs->setShowInDock(false);
    // The request is not carried out: without a tray item, the entry is applied as shown again.
    EXPECT_TRUE(prefs->showInDock());
    EXPECT_EQ(taskbar.applied.back(), TaskbarEntry::shown);

    // A shown tray item with the tray preference off does not count.
    defaults = {};
    defaults.storeRaw(keys::dock, false);
    defaults.storeRaw(keys::menuBar, false);
    auto off = make();
    off->setTrayItemShown(true);
    EXPECT_TRUE(off->showInDock());
}

// Live preferences answer with the taskbar fake's hideable flag.
TEST_F(AppPreferencesTest, TheTaskbarEntryCanBeHiddenOnlyWhereTheDesktopAllowsIt) {
    EXPECT_TRUE(make()->canHideTaskbarEntry());
    taskbar.hideable = false;
    EXPECT_FALSE(make()->canHideTaskbarEntry());
    EXPECT_TRUE(make(SystemAccess::none)->canHideTaskbarEntry())
        << "without system access the desktop is not asked";
}

// One call stores "light", applies it once to the desktop and signals observers exactly once.
TEST_F(AppPreferencesTest, AppearanceIsStoredAndApplied) {
    auto prefs = make();
    prefs->setAppearance(Appearance::light);
    EXPECT_EQ(prefs->appearance(), Appearance::light);
    EXPECT_EQ(defaults.string(keys::appearance), "light");
    EXPECT_EQ(appearance.applied, std::vector{Appearance::light});
    EXPECT_EQ(changes, 1);
}

// Each case sets what the fake reports before and after registering, plus an optional failure. The
// shown state must be read back from the fake, and any failure is turned into a message. For
// example, "on, waiting for approval" shows needsApproval, and "off fails" stays on with the
// read-only folder error.
TEST_F(AppPreferencesTest, LoginItemChangesReportFailuresAndReadBackTheStatus) {
    struct Case {
        const char* name;
        bool on;
        std::optional<std::string> failure;
        LoginItem before, afterRegister;
        LoginItem expected;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"on", true, std::nullopt, LoginItem::off, LoginItem::on, LoginItem::on, std::nullopt},
        {"on, waiting for approval", true, std::nullopt, LoginItem::off, LoginItem::needsApproval,
         LoginItem::needsApproval, std::nullopt},
        {"off", false, std::nullopt, LoginItem::on, LoginItem::on, LoginItem::off, std::nullopt},
        {"on fails", true, "disk full", LoginItem::off, LoginItem::on, LoginItem::off,
         "The system did not add Tessary to your login items: disk full"},
        {"off fails", false, "read-only folder", LoginItem::on, LoginItem::on, LoginItem::on,
         "The system did not remove Tessary from your login items: read-only folder"},
    };
    for (const auto& c : cases) {
        // A fresh fake per case, so calls and reports do not carry over.
        loginItem = {};
        loginItem.reported = c.before;
        loginItem.afterRegister = c.afterRegister;
        loginItem.failure = c.failure;
        auto prefs = make();
        prefs->setLaunchAtLogin(c.on);
        EXPECT_EQ(prefs->launchAtLogin(), c.expected) << c.name;
        EXPECT_EQ(prefs->error(), c.error) << c.name;
        // The last call is a status read, so what is shown comes from the system after the change,
        // not from the request.
        EXPECT_EQ(loginItem.calls.back(), platform::FakeLoginItemService::Call::status) << c.name;
    }
}

// The offer shows only for a portable bundle whose entry is off and whose offered flag is not
// stored. The flag is stored as soon as the offer shows, so a second start over the same defaults
// offers nothing, and offering by itself never adds or removes the entry.
TEST_F(AppPreferencesTest, APortableBundleOffersItsMenuEntryOnceAtTheFirstStartWithoutOne) {
    using platform::MenuEntry;
    struct Case {
        const char* name;
        MenuEntry entry;
        bool offeredBefore;
        bool offered;
    };
    const Case cases[] = {
        {"portable, no entry, first start", MenuEntry::off, false, true},
        {"portable, no entry, offered at an earlier start", MenuEntry::off, true, false},
        {"portable, entry already added", MenuEntry::on, false, false},
        {"installed by a package", MenuEntry::unavailable, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the flag that a previous case stored.
        ASSERT_TRUE(defaults.remove(keys::menuEntryOffered));
        menuEntry.entry = c.entry;
        if (c.offeredBefore)
            defaults.storeRaw(keys::menuEntryOffered, true);
        auto prefs = make();
        EXPECT_FALSE(prefs->menuEntryOffered()) << "nothing is offered before the start";
        startFollowing(*prefs, snapshot);
        EXPECT_EQ(prefs->menuEntry(), c.entry);
        EXPECT_EQ(prefs->menuEntryOffered(), c.offered);
        // Remembered as soon as it shows, so the next start does not offer it.
        EXPECT_EQ(defaults.boolean(keys::menuEntryOffered),
                  c.offered || c.offeredBefore ? std::optional(true) : std::nullopt);
        // A later start over the same defaults must not offer again, whichever case came before
        // it.
        auto later = make();
        startFollowing(*later, snapshot);
        EXPECT_FALSE(later->menuEntryOffered());
        EXPECT_EQ(menuEntry.adds + menuEntry.removes, 0);
    }
}

// The offer is shown at start, and each answer ends it. Add and remove each call the fake once, a
// failure becomes the error, and "not now" calls nothing.
TEST_F(AppPreferencesTest, TheMenuEntrySwitchAddsAndRemovesAndAnyAnswerEndsTheOffer) {
    using platform::MenuEntry;
    enum class Answer { add, remove, dismiss };
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> failure;
        MenuEntry after;
        int adds, removes;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"add", Answer::add, {}, MenuEntry::on, 1, 0, {}},
        {"add fails", Answer::add, "disk full", MenuEntry::off, 1, 0,
         "Tessary could not add itself to the app menu: disk full"},
        {"remove", Answer::remove, {}, MenuEntry::off, 0, 1, {}},
        {"remove fails", Answer::remove, "read-only", MenuEntry::off, 0, 1,
         "Tessary could not remove itself from the app menu: read-only"},
        {"not now", Answer::dismiss, {}, MenuEntry::off, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults.remove(keys::menuEntryOffered));
        // A fresh fake resets the add and remove counts.
        menuEntry = platform::FakeMenuEntry{};
        menuEntry.entry = MenuEntry::off;
        auto prefs = make();
        startFollowing(*prefs, snapshot);
        ASSERT_TRUE(prefs->menuEntryOffered());
        // Set after start, so only the answer's own call fails.
        menuEntry.failure = c.failure;
        switch (c.answer) {
            case Answer::add:
                prefs->setMenuEntry(true);
                break;
            case Answer::remove:
                prefs->setMenuEntry(false);
                break;
            case Answer::dismiss:
                prefs->dismissMenuEntryOffer();
                break;
        }
        EXPECT_FALSE(prefs->menuEntryOffered());
        EXPECT_EQ(prefs->menuEntry(), c.after);
        EXPECT_EQ(menuEntry.adds, c.adds);
        EXPECT_EQ(menuEntry.removes, c.removes);
        EXPECT_EQ(prefs->error(), c.error);
    }
}

// An entry reported unavailable, and preferences without system access, must make no add or remove
// call; the preview also offers nothing.
TEST_F(AppPreferencesTest, AnInstalledAppOrAPreviewNeverTouchesTheMenuEntry) {
    menuEntry.entry = platform::MenuEntry::unavailable;
    auto installed = make();
    startFollowing(*installed, snapshot);
    installed->setMenuEntry(true);
    installed->setMenuEntry(false);

    menuEntry.entry = platform::MenuEntry::off;
    auto preview = make(SystemAccess::none);
    startFollowing(*preview, snapshot);
    preview->setMenuEntry(true);
    EXPECT_FALSE(preview->menuEntryOffered());
    EXPECT_EQ(menuEntry.adds + menuEntry.removes, 0);
}

// Any later change clears an earlier failure. A second login request, with the fake still set to
// fail, is also expected to end with no error.
TEST_F(AppPreferencesTest, ALaterChangeClearsTheError) {
    loginItem.failure = "no";
    auto prefs = make();
    prefs->setLaunchAtLogin(true);
    ASSERT_TRUE(prefs->error());
    prefs->setNotifications(false);
    EXPECT_FALSE(prefs->error());
    prefs->setLaunchAtLogin(true);
    ASSERT_TRUE(prefs->error() == std::nullopt) << *prefs->error();
}

// Turning notifications on writes the key only when the desktop answers. Available keeps the wish;
// blocked drops it and marks notifications as blocked. Turning them off needs no answer.
TEST_F(AppPreferencesTest, NotificationsFollowTheDesktopsAnswer) {
    struct Case {
        bool on;
        std::optional<NotificationAvailability> answer;
        bool wanted, blocked;
    };
    const Case cases[] = {
        {true, NotificationAvailability::available, true, false},
        {true, NotificationAvailability::blocked, false, true},
        {false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        defaults = {};
        // The opposite value is stored first, so the write on the answer can be seen.
        defaults.storeRaw(keys::notifications, !c.on);
        auto prefs = make();
        prefs->setNotifications(c.on);
        if (c.answer) {
            EXPECT_EQ(defaults.boolean(keys::notifications), !c.on) << "written on the answer";
            notifications.answer(*c.answer);
        }
        EXPECT_EQ(prefs->notifications(), c.wanted);
        EXPECT_EQ(prefs->notificationsBlocked(), c.blocked);
        EXPECT_EQ(defaults.boolean(keys::notifications), c.wanted);
    }
}

// The answer to the first request arrives after the wish was withdrawn, and must neither switch it
// back on nor store true.
TEST_F(AppPreferencesTest, AnAnswerThatArrivesAfterTurningOffChangesNothing) {
    auto prefs = make();
    prefs->setNotifications(true);
    prefs->setNotifications(false);
    notifications.answer(NotificationAvailability::available);
    EXPECT_FALSE(prefs->notifications());
    EXPECT_EQ(defaults.boolean(keys::notifications), false);
}

// Start applies the stored appearance, applies the taskbar entry as shown, reads the login item
// back and asks the desktop about notifications.
TEST_F(AppPreferencesTest, StartAppliesTheSettingsAndReadsTheDesktopBack) {
    defaults.storeRaw(keys::appearance, "dark");
    defaults.storeRaw(keys::dock, false);
    defaults.storeRaw(keys::notifications, true);
    loginItem.reported = LoginItem::on;
    auto prefs = make();
    startFollowing(*prefs, snapshot);

    EXPECT_EQ(appearance.applied, std::vector{Appearance::dark});
    // The stored choice hides the taskbar entry only once a tray host shows
    // the tray item; until then the entry is applied as shown.
    EXPECT_EQ(taskbar.applied, std::vector{TaskbarEntry::shown});
    EXPECT_EQ(taskbar.activations, 0);
    EXPECT_EQ(prefs->launchAtLogin(), LoginItem::on);
    // Unlike turning notifications on by hand, a blocked answer to the question asked at start
    // keeps the stored wish.
    notifications.answer(NotificationAvailability::blocked);
    EXPECT_TRUE(prefs->notificationsBlocked());
    EXPECT_TRUE(prefs->notifications()) << "the wish stays; the desktop blocks it";
}

TEST_F(AppPreferencesTest, StartWithNotificationsOffDoesNotAskTheDesktop) {
    auto prefs = make();
    startFollowing(*prefs, snapshot);
    EXPECT_TRUE(notifications.pendingAnswers.empty());
}

// The ledger takes the first snapshot's items as known. It posts at most the first three new items
// of a snapshot and records the rest as known too. So d, e and f are posted from d through h; g
// and h coming back later are not posted, while i is new and is posted.
TEST_F(AppPreferencesTest, NeedsYouNotificationsFollowTheLedger) {
    auto prefs = makeNotifying();

    publish(waitingSnapshot({"a", "b", "c"}));
    EXPECT_TRUE(notifications.posted.empty()) << "what waits at first is taken as known";

    publish(waitingSnapshot({"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(postedIds(), (std::vector<std::string>{"d", "e", "f"}));
    // The title is fixed, the body is "Look at " plus the identifier, and the item's project root
    // comes along.
    const auto& first = notifications.posted[0];
    EXPECT_EQ(first.title, "Needs you");
    EXPECT_EQ(first.body, "Look at d");
    EXPECT_EQ(first.projectRoot, "/work/alpha");
    EXPECT_EQ(first.itemID, "d") << "the announced item travels with the notification";

    // All but "a" leave, then g and h come back beside the new i.
    publish(waitingSnapshot({"a"}));
    publish(waitingSnapshot({"a", "g", "h", "i"}));
    EXPECT_EQ(postedIds(), (std::vector<std::string>{"d", "e", "f", "i"}))
        << "items past the third are never announced, returning ones neither";
}

// Three ways an item can arrive while nothing may be shown: the app in front, the switch off, or
// the desktop blocking. Once all three are lifted, "a" must not be posted late; only "b", which is
// new after that, is posted.
TEST_F(AppPreferencesTest, NothingIsAnnouncedLaterThatArrivedWhileItCouldNotBeShown) {
    enum class Hold { active, switchedOff, blocked };
    for (const auto hold : {Hold::active, Hold::switchedOff, Hold::blocked}) {
        // A fresh fake and an empty feed, so each hold starts from the same point; the empty
        // publish then makes "nothing waiting" the known baseline.
        notifications = {};
        snapshot.set(std::nullopt);
        auto prefs = makeNotifying();
        publish(waitingSnapshot({}));

        if (hold == Hold::active)
            focus.set(true);
        if (hold == Hold::switchedOff)
            prefs->setNotifications(false);
        if (hold == Hold::blocked) {
            prefs->setNotifications(true);
            notifications.answer(NotificationAvailability::blocked);
        }
        publish(waitingSnapshot({"a"}));

        // Lifts every hold at once, whichever one was used.
        focus.set(false);
        prefs->setNotifications(true);
        notifications.answer(NotificationAvailability::available);
        publish(waitingSnapshot({"a", "b"}));
        EXPECT_EQ(postedIds(), std::vector<std::string>{"b"}) << static_cast<int>(hold);
    }
}

// Both snapshots set before one runPending must reach the ledger: "b" is posted although it is
// gone from the later snapshot, and the badge counts the later snapshot's two items.
TEST_F(AppPreferencesTest, EverySnapshotPublishedInOneTurnReachesTheLedger) {
    auto prefs = makeNotifying();
    publish(waitingSnapshot({"a"}));

    // "b" waits only in the first of two snapshots published before the
    // main loop turns (answered at once elsewhere, say).
    snapshot.set(waitingSnapshot({"a", "b"}));
    snapshot.set(waitingSnapshot({"a", "c"}));
    scheduler.runPending();
    EXPECT_EQ(postedIds(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(prefs->ledger().known()->contains("b"));
    EXPECT_EQ(badge.current, 2u);
}

// start() may run again while snapshots wait for the main loop: each of them
// is still handled, once, and the snapshot held then is not handled twice.
TEST_F(AppPreferencesTest, StartingAgainHandlesEverySnapshotAlreadyPublishedOnce) {
    // Restarting in the turn that has two pending snapshots. On the same feed each snapshot is
    // handled once, so c is posted once. On another feed, that feed's current value adds d, while
    // c, already known, is not posted again.
    enum class Feed { same, other };
    struct Case {
        const char* name;
        Feed feed;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"the same store", Feed::same, {"b", "c"}},
        {"another store", Feed::other, {"b", "c", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.posted.clear();
        snapshot.set(std::nullopt);
        core::Observable<AppPreferences::Snapshot> other;
        // Filled before start, so it is this feed's current value when start reads it.
        other.set(waitingSnapshot({"a", "c", "d"}));
        auto prefs = makeNotifying();
        publish(waitingSnapshot({"a"}));

        // "b" waits only in the first of two snapshots published in the
        // turn that starts the preferences again.
        snapshot.set(waitingSnapshot({"a", "b"}));
        snapshot.set(waitingSnapshot({"a", "c"}));
        startFollowing(*prefs, c.feed == Feed::same ? snapshot : other);
        scheduler.runPending();
        EXPECT_EQ(postedIds(), c.posted);
        EXPECT_TRUE(prefs->ledger().known()->contains("b"));
    }
}

// With two projects listed, the title adds " · " and the item's project name, and the project root
// follows the item.
TEST_F(AppPreferencesTest, TitleNamesTheProjectWhenSeveralAreOpen) {
    auto prefs = makeNotifying();
    publish(waitingSnapshot({}));
    auto next = waitingSnapshot({});
    next.waiting->push_back(testing::waitingItem("x", "beta"));
    next.projects = {{testing::project("alpha", true), testing::project("beta", true)}};
    publish(next);
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(notifications.posted[0].title, "Needs you \u00B7 beta");
    EXPECT_EQ(notifications.posted[0].projectRoot, "/work/beta");
}

// The fake records every set: 120, then 2, then 0. The second snapshot, {c, d}, still counts 2, so
// no set is made for it.
TEST_F(AppPreferencesTest, BadgeShowsTheCountAndIsSetOnlyWhenItChanges) {
    auto prefs = make();
    startFollowing(*prefs, snapshot);
    scheduler.runPending();
    EXPECT_TRUE(badge.sets.empty()) << "no snapshot and no badge: nothing to change";

    std::vector<std::string> many;
    for (int i = 0; i < 120; ++i)
        many.push_back("w" + std::to_string(i));
    publish(waitingSnapshot(many));
    publish(waitingSnapshot({"a", "b"}));
    publish(waitingSnapshot({"c", "d"}));
    publish(waitingSnapshot({}));
    // The real count even past 99: the dock decides how to write it.
    EXPECT_EQ(badge.sets, (std::vector<std::size_t>{120, 2, 0}));
}

// The snapshot held at start is handled like any later one: the badge and the ledger both take it.
TEST_F(AppPreferencesTest, FollowsTheCurrentSnapshotAtStartAndEveryLaterOne) {
    snapshot.set(waitingSnapshot({"a"}));
    auto prefs = make();
    startFollowing(*prefs, snapshot);
    EXPECT_TRUE(badge.sets.empty()) << "handled on a later turn of the main loop";
    scheduler.runPending();
    EXPECT_EQ(badge.current, 1u);
    EXPECT_TRUE(prefs->ledger().known()->contains("a"));

    // No snapshot (connecting, before the engine's first reply) says nothing
    // about the waiting items: the count stays until a snapshot changes it.
    snapshot.set(std::nullopt);
    scheduler.runPending();
    EXPECT_EQ(badge.current, 1u);
    publish(waitingSnapshot({}));
    EXPECT_EQ(badge.current, 0u);
}

// The recorded sets are 2 and 1. The missing snapshots set nothing, the same count of 2 after
// reconnecting sets nothing, and a missing snapshot followed by {c} in one turn sets 1.
TEST_F(AppPreferencesTest, TheBadgeKeepsItsCountWhileNoSnapshotIsHeld) {
    auto prefs = make();
    startFollowing(*prefs, snapshot);
    publish(waitingSnapshot({"a", "b"}));
    // A reconnect: no snapshot, then the engine's first reply.
    snapshot.set(std::nullopt);
    scheduler.runPending();
    publish(waitingSnapshot({"a", "b"}));
    snapshot.set(std::nullopt);
    snapshot.set(waitingSnapshot({"c"}));
    scheduler.runPending();
    EXPECT_EQ(badge.sets, (std::vector<std::size_t>{2, 1}));
}

// After the second start the first feed is dropped: its change sets no badge, while the other
// feed's change does.
TEST_F(AppPreferencesTest, StartingAgainReplacesTheSubscription) {
    core::Observable<AppPreferences::Snapshot> other;
    auto prefs = make();
    startFollowing(*prefs, snapshot);
    startFollowing(*prefs, other);
    scheduler.runPending();
    // Drops the sets from start's own handling, so only later ones are checked.
    badge.sets.clear();

    snapshot.set(waitingSnapshot({"a"}));
    scheduler.runPending();
    EXPECT_TRUE(badge.sets.empty());
    other.set(waitingSnapshot({"a", "b"}));
    scheduler.runPending();
    EXPECT_EQ(badge.current, 2u);
}

// The preferences are destroyed with a snapshot queued: neither that queued work nor a later
// change of the feed may reach the badge.
TEST_F(AppPreferencesTest, QueuedWorkDoesNothingOnceThePreferencesAreGone) {
    auto prefs = make();
    startFollowing(*prefs, snapshot);
    snapshot.set(waitingSnapshot({"a"}));
    prefs.reset();
    scheduler.runPending();
    snapshot.set(waitingSnapshot({"a", "b"}));
    scheduler.runPending();
    EXPECT_TRUE(badge.sets.empty());
}

// With SystemAccess::none every setter and opener runs, yet no fake receives a call, and only keys
// change. The login item is not read (off, although on is reported), the notifications switch
// keeps its stored true, and the dock key stays true.
TEST_F(AppPreferencesTest, WithoutSystemAccessOnlyTheKeysChange) {
    defaults.storeRaw(keys::notifications, true);
    loginItem.reported = LoginItem::on;
    auto prefs = make(SystemAccess::none);
    EXPECT_FALSE(prefs->live());

    startFollowing(*prefs, snapshot);
    prefs->setAppearance(Appearance::dark);
    prefs->setShowInDock(false);
    prefs->setShowInMenuBar(false);
    prefs->setLaunchAtLogin(true);
    prefs->setNotifications(false);
    prefs->openNotificationSettings();
    prefs->openLoginItemSettings();
    publish(waitingSnapshot({}));
    auto next = waitingSnapshot({"a"});
    // notify and badge are called directly with a snapshot that holds a new item, and they still
    // post and set nothing.
    prefs->notify(&next);
    prefs->badge(&next);
    scheduler.runPending();

    EXPECT_TRUE(appearance.applied.empty());
    EXPECT_TRUE(taskbar.applied.empty());
    EXPECT_EQ(taskbar.activations, 0);
    EXPECT_TRUE(loginItem.calls.empty());
    EXPECT_TRUE(notifications.pendingAnswers.empty());
    EXPECT_TRUE(notifications.posted.empty());
    EXPECT_TRUE(badge.sets.empty());
    EXPECT_TRUE(settings.opened.empty());
    EXPECT_EQ(prefs->launchAtLogin(), LoginItem::off);
    EXPECT_TRUE(prefs->notifications()) << "the switch needs the desktop";
    EXPECT_EQ(defaults.string(keys::appearance), "dark");
    EXPECT_EQ(defaults.boolean(keys::menuBar), false);
    EXPECT_EQ(defaults.boolean(keys::dock), true);
}

// Each pane opens through the system settings fake, in call order.
TEST_F(AppPreferencesTest, SettingsPanesOpenThroughTheDesktop) {
    auto prefs = make();
    prefs->openNotificationSettings();
    prefs->openLoginItemSettings();
    EXPECT_EQ(settings.opened, (std::vector{platform::SettingsPane::notifications,
                                            platform::SettingsPane::loginItems}));
}

}  // namespace
}  // namespace tessary
