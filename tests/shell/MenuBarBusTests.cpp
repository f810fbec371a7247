// The tray item on a private session bus, seen by a watcher and a host
// written for the tests: registration and what counts as shown, the
// properties and their change signals, the menu after AboutToShow, each
// menu entry's action, the tray preference turning the item off and on, and
// two instances side by side. The controller runs over a real store (driven
// through a hand-held bridge) and real preferences over fake desktop seams.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "StoreHarness.h"
#include "TrayPeers.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLauncherBadge.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeNotificationService.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "platform/StatusNotifierItem.h"
#include "preferences/AppPreferences.h"
#include "shell/MenuBarController.h"

namespace tessary::shell {
namespace {

using namespace std::chrono_literals;
using model::DesktopSnapshot;
using model::WorkspaceSection;
using platform::TaskbarEntry;
using store::testing::makeSnapshot;
using store::testing::snapshotReply;
using testing::MenuRow;
using testing::spinUntil;
using testing::TestHost;
using testing::TestWatcher;
namespace keys = preferences::keys;

// A snapshot of /work/repo with `count` waiting items; `other` of them
// belong to /work/other.
DesktopSnapshot waitingSnapshot(std::size_t count, std::size_t other = 0,
                                std::optional<std::string> scope = std::nullopt) {
    // Every snapshot is for /work/repo; `scope` is stored as given and left unset by default, and
    // the test where every project is shown passes "all".
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.scope = std::move(scope);
    // The items added below make up the snapshot's whole waiting list.
    auto& waiting = snapshot.waiting.emplace();
    for (std::size_t index = 0; index < count; ++index) {
        // The first `other` indices go to /work/other. For example, count 2 with other 1 gives w0
        // "Item_0" in other and w1 "Item_1" in repo, which is why the menu shows "[other] Item__0"
        // before "[repo] Item__1".
        const bool elsewhere = index < other;
        waiting.push_back({"w" + std::to_string(index), "Item_" + std::to_string(index),
                           elsewhere ? "/work/other" : "/work/repo", elsewhere ? "other" : "repo"});
    }
    return snapshot;
}

// Reduces each row to the text a host displays, so that a whole menu can be compared as a list of
// strings.
std::vector<std::string> shownRows(const std::vector<MenuRow>& rows) {
    std::vector<std::string> shown;
    for (const auto& row : rows)
        shown.push_back(row.shown());
    return shown;
}

// Builds on the store harness, which supplies store, bridge, defaults and scheduler. The stored
// dock choice is false, so the user has asked to hide the taskbar entry, and the tests check that
// the entry is hidden only while a tray item is really shown.
class MenuBarBusTest : public store::testing::StoreTest {
  protected:
    MenuBarBusTest() {
        makeStore();
        // The choice is stored here, before SetUp builds the preferences, so the preferences read
        // it when they start.
        defaults.storeRaw(keys::dock, false);
    }

    // Members would be destroyed in reverse declaration order anyway. The explicit resets,
    // followed by a 50 ms spin, let the main context process what their teardown queued while the
    // bus, declared first and destroyed last, is still running.
    ~MenuBarBusTest() override {
        // Everything that holds the bus goes before the bus.
        controller.reset();
        watcher.reset();
        spinUntil([] { return false; }, 50ms);
    }

    // The constructor has already made the store. A skip here only stops the test body and the
    // preferences.
    void SetUp() override {
        if (!bus.up())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        makePreferences();
    }

    // Preferences as the app starts them, with fresh desktop seams.
    void makePreferences() {
        // The taskbar fake starts empty, so `applied` and `activations` count only what the new
        // preferences do.
        taskbar = {};
        // Replaces any earlier preferences. The controller must be rebuilt after this, since it is
        // given `*preferences`.
        preferences.emplace(defaults, scheduler,
                            preferences::DesktopSeams{appearance, taskbar, loginItem, notifications,
                                                      focus, badge, settings, menuEntry},
                            preferences::SystemAccess::live);
    }

    void startWatcher(TestWatcher::Options options = {}) {
        // Each watcher gets a connection of its own, and the registration tests wait until it owns
        // its name.
        watcher.emplace(bus.connect(), options);
        ASSERT_TRUE(watcher->waitUntilOwned());
    }

    void makeController() {
        // The open callback records the requested section, with nullopt meaning open with no
        // section. The quit callback only counts calls. The id string is the one that the Id
        // property test expects.
        controller = std::make_unique<MenuBarController>(MenuBarController::Setup{
            *store, *preferences,
            [this](std::optional<WorkspaceSection> section) { opened.push_back(section); },
            [this] { ++quits; }, scheduler, platform::StatusNotifierItem::factory(),
            "app.tessary.Tessary", std::nullopt});
    }

    // Runs the store's due tasks and the main context until `done` holds.
    bool until(const std::function<bool()>& done) {
        // Runs the scheduler's due tasks on every spin, so that the store's timed work moves on
        // together with the bus traffic.
        return spinUntil([&] {
            scheduler.runPending();
            return done();
        });
    }

    // The item's bus name, once the watcher has it.
    std::string registeredItem(std::size_t registrations = 1) {
        // Uses EXPECT rather than ASSERT, so a timeout still returns: the latest name, or "" when
        // nothing registered. With `registrations` 2, the second name is the one returned.
        EXPECT_TRUE(until([&] { return watcher->registrations().size() >= registrations; }));
        return watcher->registrations().empty() ? "" : watcher->registrations().back();
    }

    // The next poll brings `snapshot`.
    void poll(DesktopSnapshot snapshot) {
        // Moves the fake clock on by 3 s so the store's next snapshot request goes out. The bridge
        // then answers the latest request, and the due tasks deliver that reply to the store.
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", snapshotReply(std::move(snapshot)));
        scheduler.runPending();
    }

    std::string menuPath(const std::string& item) {
        // Menu holds the object path of the item's menu; the path is "" when the property cannot
        // be read.
        const auto value = host.property(item, "Menu");
        return value ? g_variant_get_string(value->get(), nullptr) : "";
    }

    std::vector<MenuRow> openMenu(const std::string& item) {
        const auto path = menuPath(item);
        // AboutToShow comes first because the layout is rebuilt only then, as the menu test checks
        // near its end.
        EXPECT_TRUE(host.aboutToShow(item, path)) << host.lastError;
        return host.layout(item, path);
    }

    testing::PrivateBus bus;
    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FakeNotificationService notifications;
    platform::FocusFlag focus;
    platform::FakeLauncherBadge badge;
    platform::FakeSystemSettings settings;
    platform::FakeMenuEntry menuEntry;
    // Both are optional so the tests can rebuild the preferences and stop and restart the watcher
    // between cases.
    std::optional<preferences::AppPreferences> preferences;
    std::optional<TestWatcher> watcher;
    // Built in place from `bus`, which works only because `bus` is declared, and so constructed,
    // before `host`.
    TestHost host{bus.connect()};
    std::unique_ptr<MenuBarController> controller;
    // One entry per call of the open callback, in order.
    std::vector<std::optional<WorkspaceSection>> opened;
    int quits = 0;
};

TEST_F(MenuBarBusTest, TheItemCountsAsShownOnlyWhenATrayHostShowsIt) {
    // Covers four peers: a host that shows items, a watcher with no host, a watcher that refuses
    // registration, and no watcher at all.
    enum class Peer { watcherWithHost, watcherWithoutHost, refusingWatcher, none };
    struct Case {
        const char* name;
        Peer peer;
        bool shown;
    };
    const Case cases[] = {
        {"a watcher with a tray host", Peer::watcherWithHost, true},
        {"a watcher without a tray host", Peer::watcherWithoutHost, false},
        {"a watcher that refuses the item", Peer::refusingWatcher, false},
        {"no watcher", Peer::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller goes before the watcher and the preferences it was built over are
        // replaced.
        controller.reset();
        watcher.reset();
        makePreferences();
        // Only watcherWithoutHost leaves the host unregistered, and only refusingWatcher refuses
        // the item.
        if (c.peer != Peer::none)
            startWatcher({.hostRegistered = c.peer != Peer::watcherWithoutHost,
                          .refuseItems = c.peer == Peer::refusingWatcher});
        makeController();

        // Wait for the item's own name, and for the watcher's answer.
        ASSERT_TRUE(until([&] { return !host.itemNames().empty(); }));
        if (c.peer != Peer::none) {
            // At least one registration attempt has reached the watcher.
            ASSERT_TRUE(until([&] { return watcher->attempts() > 0; }));
        }
        if (c.shown) {
            ASSERT_TRUE(until([&] { return preferences->trayItemShown(); }));
        }
        // A 100 ms grace period lets a late, wrong change to the shown state surface before the
        // checks.
        spinUntil([] { return false; }, 100ms);

        EXPECT_EQ(preferences->trayItemShown(), c.shown);
        // The user chose to hide the taskbar entry; it goes only while the
        // tray item is really there, and the app is not raised for it.
        EXPECT_EQ(preferences->showInDock(), !c.shown);
        // When nothing has been applied, the entry counts as shown. A shown tray item must have
        // hidden it last.
        EXPECT_EQ(taskbar.applied.empty() ? TaskbarEntry::shown : taskbar.applied.back(),
                  c.shown ? TaskbarEntry::hidden : TaskbarEntry::shown);
        EXPECT_EQ(taskbar.activations, 0);
        EXPECT_EQ(defaults.boolean(keys::dock), false) << "the choice stays stored";
    }

    // A watcher that takes its name before it answers on it finds the item
    // once it does, without being asked by its host.
    controller.reset();
    watcher.reset();
    makePreferences();
    // This watcher owns its name but exports its object only when told. Until then the item must
    // not count as shown.
    startWatcher({.answerLater = true});
    makeController();
    ASSERT_TRUE(until([&] { return !host.itemNames().empty(); }));
    spinUntil([] { return false; }, 100ms);
    EXPECT_FALSE(preferences->trayItemShown());
    watcher->exportObject();
    // No host call triggers this: the controller finds the exported watcher on its own.
    EXPECT_TRUE(until([&] { return preferences->trayItemShown(); }));

    // A tray host that starts later shows the waiting item.
    controller.reset();
    watcher.reset();
    makePreferences();
    startWatcher({.hostRegistered = false});
    makeController();
    // Waits until the item is registered while no host exists, then toggles the host on and off.
    // The shown state and the taskbar entry follow each change.
    registeredItem();
    watcher->setHostRegistered(true);
    EXPECT_TRUE(until([&] { return preferences->trayItemShown(); }));
    EXPECT_FALSE(preferences->showInDock());
    watcher->setHostRegistered(false);
    EXPECT_TRUE(until([&] { return !preferences->trayItemShown(); }));
    EXPECT_TRUE(preferences->showInDock());
}

// The item keeps its bus name across a watcher restart and registers it again.
TEST_F(MenuBarBusTest, RegistersAgainWhenTheWatcherRestarts) {
    startWatcher();
    makeController();
    const auto item = registeredItem();
    ASSERT_TRUE(until([&] { return preferences->trayItemShown(); }));

    // Stopping the watcher must end the shown state without any other step.
    watcher.reset();
    EXPECT_TRUE(until([&] { return !preferences->trayItemShown(); }));
    EXPECT_TRUE(preferences->showInDock()) << "no tray item: the taskbar entry comes back";

    startWatcher();
    EXPECT_EQ(registeredItem(), item);
    EXPECT_TRUE(until([&] { return preferences->trayItemShown(); }));
    EXPECT_FALSE(preferences->showInDock());
}

TEST_F(MenuBarBusTest, PropertiesAndTheirSignalsFollowTheWaitingCount) {
    startWatcher();
    // The first snapshot has no waiting items, so the item starts with the plain label.
    connectWith(waitingSnapshot(0));
    makeController();
    const auto item = registeredItem();
    // From here on `signals` counts each change signal the item emits.
    host.follow(item);

    EXPECT_EQ(host.stringProperty(item, "Id"), "app.tessary.Tessary");
    EXPECT_EQ(host.stringProperty(item, "Category"), "ApplicationStatus");
    EXPECT_EQ(host.stringProperty(item, "Status"), "Active");
    const auto isMenu = host.property(item, "ItemIsMenu");
    ASSERT_TRUE(isMenu);
    EXPECT_TRUE(g_variant_get_boolean(isMenu->get()));

    struct Step {
        std::size_t count;
        const char* label;
        int width;
        bool newIcon;
    };
    const Step steps[] = {
        {0, "Tessary", 18, false},
        {1, "Tessary, 1 needs you", 30, true},
        {7, "Tessary, 7 need you", 30, true},
        {100, "Tessary, 100 need you", 44, true},
        {150, "Tessary, 150 need you", 44, false},
    };
    // Running totals of the expected signals. Each nonzero poll adds one title change, and one
    // icon change only where the step says so.
    int titles = 0, icons = 0;
    std::optional<platform::gio::Variant> previousPixmaps;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        if (step.count > 0) {
            poll(waitingSnapshot(step.count));
            ++titles;
            icons += step.newIcon ? 1 : 0;
            // Waits on the tool-tip signal as a sign that the poll's changes have all been
            // emitted, then checks the other counts.
            ASSERT_TRUE(until([&] { return host.signals["NewToolTip"] == titles; }));
        }
        EXPECT_EQ(host.signals["NewTitle"], titles);
        EXPECT_EQ(host.signals["NewIcon"], icons);

        EXPECT_EQ(host.stringProperty(item, "Title"), step.label);
        const auto toolTip = host.property(item, "ToolTip");
        ASSERT_TRUE(toolTip);
        const gchar* toolTipTitle = nullptr;
        // The tool-tip value is (icon name, pixmaps, title, text), so child 2 is its title.
        g_variant_get_child(toolTip->get(), 2, "&s", &toolTipTitle);
        EXPECT_STREQ(toolTipTitle, step.label);

        auto pixmaps = host.property(item, "IconPixmap");
        ASSERT_TRUE(pixmaps);
        // One pixmap for scale 1 and one for scale 2. For example, 30 wide at scale 2 is 60×32,
        // which is 7680 bytes at four bytes per pixel.
        ASSERT_EQ(g_variant_n_children(pixmaps->get()), 2u);
        for (int scale : {1, 2}) {
            gint32 width = 0, height = 0;
            GVariant* bytes = nullptr;
            g_variant_get_child(pixmaps->get(), scale - 1, "(ii@ay)", &width, &height, &bytes);
            EXPECT_EQ(width, step.width * scale);
            EXPECT_EQ(height, 16 * scale);
            EXPECT_EQ(g_variant_get_size(bytes), static_cast<gsize>(width * height * 4));
            g_variant_unref(bytes);
        }
        // Where no NewIcon is expected, the pixmaps must match the previous step's, as at 150
        // compared with 100.
        if (!step.newIcon && previousPixmaps) {
            EXPECT_TRUE(g_variant_equal(previousPixmaps->get(), pixmaps->get()));
        }
        previousPixmaps = std::move(pixmaps);
    }
}

TEST_F(MenuBarBusTest, TheMenuIsBuiltWhenItIsAboutToOpen) {
    struct Case {
        const char* name;
        std::optional<DesktopSnapshot> snapshot;
        std::vector<std::string> rows;
    };
    // The app's own entries carry their access keys on the wire.
    const std::vector<std::string> tail = {"---", "_Show Tessary", "S_ettings…", "---",
                                           "_Quit Tessary"};
    // Adds the app's own entries after the waiting rows of a case.
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    auto openElsewhere = waitingSnapshot(1);
    // Only repo has a waiting item, yet the expected row still carries its [repo] prefix while a
    // second project is listed.
    openElsewhere.projects = {{"/work/repo", "repo", 1, true, true, {}, {}},
                              {"/work/other", "other", 1, false, true, {}, {}}};
    // With seven items waiting, the expected menu shows the count heading and then only five item
    // rows.
    const Case cases[] = {
        {"no snapshot", std::nullopt, with({"(Nothing needs you)"})},
        // Labels are literal: the underscore is doubled on the wire, which
        // hosts show as one underscore rather than an access key.
        {"seven waiting items", waitingSnapshot(7),
         with({"(7 need you)", "Item__0", "Item__1", "Item__2", "Item__3", "Item__4"})},
        {"items from two projects", waitingSnapshot(2, 1),
         with({"(2 need you)", "[other] Item__0", "[repo] Item__1"})},
        {"one project's item while another project is open", openElsewhere,
         with({"(1 needs you)", "[repo] Item__0"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        watcher.reset();
        // A fresh store for each case, so no snapshot carries over. The no-snapshot case never
        // connects.
        store.reset();
        makeStore();
        if (c.snapshot)
            connectWith(*c.snapshot);
        startWatcher();
        makeController();
        const auto item = registeredItem();
        const auto rows = openMenu(item);
        EXPECT_EQ(shownRows(rows), c.rows);
        // Every menu, whatever its waiting rows, carries Control+q on Quit.
        const auto quit = std::find_if(rows.begin(), rows.end(), [](const MenuRow& row) {
            return row.label == "_Quit Tessary";
        });
        ASSERT_NE(quit, rows.end());
        EXPECT_EQ(quit->shortcut, (std::vector<std::vector<std::string>>{{"Control", "q"}}));
    }

    // The layout changes only when the menu is about to open, with a new
    // revision.
    const auto item = watcher->registrations().back();
    // Uses the item left by the last case.
    const auto path = menuPath(item);
    unsigned before = 0, after = 0;
    // Records the revision, then polls three items. The layout must stay as it was until
    // AboutToShow, and then it is rebuilt with a higher revision.
    const auto old = host.layout(item, path, &before);
    poll(waitingSnapshot(3));
    EXPECT_EQ(shownRows(host.layout(item, path)), shownRows(old));
    ASSERT_TRUE(host.aboutToShow(item, path));
    const auto rebuilt = host.layout(item, path, &after);
    EXPECT_GT(after, before);
    ASSERT_FALSE(rebuilt.empty());
    EXPECT_EQ(rebuilt.front().shown(), "(3 need you)");
}

// An item of another project also asks the bridge to open that project. An item of the current
// project, or any item while every project is shown, only opens the app. Quit opens nothing and
// counts one quit.
TEST_F(MenuBarBusTest, EachMenuEntryActsWhenClicked) {
    struct Case {
        const char* name;
        DesktopSnapshot snapshot;
        std::string row;
        std::optional<std::string> switchesTo;
        std::vector<std::optional<WorkspaceSection>> opened;
        int quits;
    };
    const Case cases[] = {
        {"an item of another project",
         waitingSnapshot(2, 1),
         "[other] Item__0",
         "/work/other",
         {std::nullopt},
         0},
        {"an item of the current project",
         waitingSnapshot(2, 1),
         "[repo] Item__1",
         std::nullopt,
         {std::nullopt},
         0},
        {"an item while every project is shown",
         waitingSnapshot(2, 1, "all"),
         "[other] Item__0",
         std::nullopt,
         {std::nullopt},
         0},
        {"Show Tessary", waitingSnapshot(0), "_Show Tessary", std::nullopt, {std::nullopt}, 0},
        {"Settings…",
         waitingSnapshot(0),
         "S_ettings…",
         std::nullopt,
         {WorkspaceSection::settings},
         0},
        {"Quit Tessary", waitingSnapshot(0), "_Quit Tessary", std::nullopt, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        watcher.reset();
        store.reset();
        makeStore();
        connectWith(c.snapshot);
        opened.clear();
        quits = 0;
        startWatcher();
        makeController();
        const auto item = registeredItem();
        const auto path = menuPath(item);
        const auto rows = openMenu(item);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const MenuRow& r) { return r.label == c.row; });
        ASSERT_NE(row, rows.end());
        // Counted before the click, so that only the click's own request is compared.
        const auto projectRequests = bridge->count("openProject");

        ASSERT_TRUE(host.click(item, path, row->id));
        // Waits for either callback, since Quit never opens.
        ASSERT_TRUE(until([&] { return !opened.empty() || quits > 0; }));

        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(quits, c.quits);
        if (c.switchesTo) {
            ASSERT_EQ(bridge->count("openProject"), projectRequests + 1);
            EXPECT_EQ(bridge->last().fields.at("repo"), *c.switchesTo);
        } else {
            EXPECT_EQ(bridge->count("openProject"), projectRequests);
        }
        // Settings reaches the app only through the open callback; the store's section stays work.
        EXPECT_EQ(store->section(), WorkspaceSection::work) << "the section is the open action's";
    }
}

// Turning the tray off takes effect after one run of due tasks, with no spinning, and releases the
// bus name. Turning it back on registers an item under a new name.
TEST_F(MenuBarBusTest, TurningTheTrayOffRemovesTheItemAtOnceAndOnMakesANewOne) {
    startWatcher();
    makeController();
    const auto first = registeredItem();
    ASSERT_TRUE(until([&] { return preferences->trayItemShown(); }));

    preferences->setShowInMenuBar(false);
    scheduler.runPending();
    EXPECT_FALSE(controller->hasItem());
    EXPECT_FALSE(host.hasOwner(first)) << "the name is released with the item";
    EXPECT_FALSE(preferences->trayItemShown());
    EXPECT_TRUE(preferences->showInDock());
    // The watcher learns of the removal over the bus, so this check waits.
    EXPECT_TRUE(until([&] { return watcher->liveItems().empty(); }));

    preferences->setShowInMenuBar(true);
    scheduler.runPending();
    const auto second = registeredItem(2);
    EXPECT_NE(second, first);
    EXPECT_TRUE(until([&] { return preferences->trayItemShown(); }));
    EXPECT_EQ(watcher->liveItems(), std::vector<std::string>{second});
}

// A separate process registers its own item on the same watcher. Its item leaves the list once
// that process is stopped.
TEST_F(MenuBarBusTest, TwoInstancesShowTwoItems) {
    startWatcher();
    makeController();
    const auto own = registeredItem();

    // Another instance of the app: a process of its own with its own item.
    gchar* argv[] = {const_cast<gchar*>(TESSARY_TRAY_INSTANCE), nullptr};
    GPid other = 0;
    // Starts the helper program whose path is built into the test; the item it registers is titled
    // "Other instance".
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &other, nullptr));
    const auto theirs = registeredItem(2);
    EXPECT_NE(theirs, own);
    auto live = watcher->liveItems();
    std::sort(live.begin(), live.end());
    auto both = std::vector<std::string>{own, theirs};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(live, both);
    EXPECT_EQ(host.stringProperty(own, "Title"), "Tessary");
    EXPECT_EQ(host.stringProperty(theirs, "Title"), "Other instance");

    // On Unix, g_spawn_close_pid does nothing, so the item's disappearance depends only on the
    // process ending.
    kill(other, SIGTERM);
    g_spawn_close_pid(other);
    EXPECT_TRUE(until([&] { return watcher->liveItems() == std::vector<std::string>{own}; }));
}

}  // namespace
}  // namespace tessary::shell
