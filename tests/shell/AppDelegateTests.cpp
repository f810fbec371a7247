// The application delegate over a real store (driven through a hand-held
// bridge on a virtual clock): the wiring when the window shows, notification
// clicks, reopening, the quit decision and the stop on the way out.

#include <gtest/gtest.h>

#include "StoreHarness.h"
#include "platform/FakeAppearanceService.h"
#include "platform/FakeLauncherBadge.h"
#include "platform/FakeLoginItemService.h"
#include "platform/FakeMenuEntry.h"
#include "platform/FakeNotificationService.h"
#include "platform/FakeSystemSettings.h"
#include "platform/FakeTaskbarPresence.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchMode.h"
#include "updates/FakeUpdateWindows.h"

namespace tessary::shell {
namespace {

using store::testing::makeGeneral;
using store::testing::makeSnapshot;

// An update framework that starts and lets the updater reach "installing".
struct StartingFramework : integrations::UpdateFramework {
    // Each override is a no-op or returns a fixed value, and start returns a default-constructed
    // Status, so only the user driver calls in startInstalling move the updater forward.
    Status start() override { return {}; }
    void checkForUpdates() override {}
    bool canCheckForUpdates() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
};

// Fills the feed and public-key entries under the keys UpdateConfiguration names, plus a bundle
// version, so the updater built from it has a configuration.
updates::HostBundle configuredBundle() {
    updates::HostBundle bundle;
    bundle.info.strings[integrations::UpdateConfiguration::feedKey] =
        "https://updates.tessary.app/linux/feed.json";
    bundle.info.strings[integrations::UpdateConfiguration::publicKeyKey] =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    bundle.info.strings["CFBundleVersion"] = "1";
    return bundle;
}

class AppDelegateTest : public store::testing::StoreTest {
  protected:
    // The store exists before any test runs, and opening the main window only bumps a counter, so
    // tests can check how often the delegate asked for the window.
    AppDelegateTest() {
        makeStore();
        delegate.openMainWindow = [this] { ++windowOpened; };
    }

    // Shows the window: the delegate learns the objects and starts them.
    void showWindow() {
        // Each call passes the same objects; settle() then runs the work the delegate queued, so
        // assertions see its effects.
        delegate.contentShown(*store, updater, telemetry, preferences);
        settle();
    }

    // A snapshot for /work/repo with `marching` generals marching in it.
    void connectMarching(int marching, std::optional<std::string> scope = std::nullopt) {
        auto snapshot = makeSnapshot("/work/repo");
        snapshot.scope = std::move(scope);
        for (int i = 0; i < marching; ++i) {
            auto general = makeGeneral("g" + std::to_string(i));
            // The quit tests depend on these details: with none marching the quit goes through
            // unasked, and with one or more the question is put.
            general.details = {{"Marching in", "repo"}};
            snapshot.agents.push_back(general);
        }
        connectWith(snapshot);
    }

    // Lets the updater reach the moment an install was chosen.
    void startInstalling() {
        updates::UpdateItem item;
        item.displayVersion = "2.0";
        // userDriver was set by the framework factory when the updater was built; these two steps
        // bring the update to ready-to-install, which installUpdate needs before isInstalling
        // turns true.
        userDriver->showUpdateFound(item, {}, [](updates::UpdateChoice) {});
        userDriver->showReadyToInstallAndRelaunch([](updates::UpdateChoice) {});
        updater.installUpdate("2.0");
        ASSERT_TRUE(updater.isInstalling());
    }

    platform::FakeAppearanceService appearance;
    platform::FakeTaskbarPresence taskbar;
    platform::FakeLoginItemService loginItem;
    platform::FakeNotificationService notifications;
    platform::FocusFlag focus;
    platform::FakeLauncherBadge badge;
    platform::FakeSystemSettings systemSettings;
    platform::FakeMenuEntry menuEntry;
    updates::FakeUpdateWindows updateWindows;
    // Declared before the updater, whose construction sets it.
    updates::UserDriver* userDriver = nullptr;
    // The factory keeps the driver it is given so startInstalling can drive the update, and it
    // returns StartingFramework, whose start does nothing.
    integrations::AppUpdater updater{configuredBundle(), scheduler,
                                     [this](const updates::HostBundle&, const updates::HostBundle&,
                                            updates::UserDriver& driver) {
                                         userDriver = &driver;
                                         return std::make_unique<StartingFramework>();
                                     },
                                     &updateWindows, nullptr};
    integrations::UsageTelemetry telemetry{scheduler, [] { return std::nullopt; }};
    preferences::AppPreferences preferences{
        defaults, scheduler,
        preferences::DesktopSeams{appearance, taskbar, loginItem, notifications, focus, badge,
                                  systemSettings, menuEntry},
        preferences::SystemAccess::none};

    int windowOpened = 0;
    int menuBarsMade = 0;
    int asked = 0;
    // Runs while the quit question is open, as the tray menu may.
    std::function<void()> whileAsking;
    // Cancel by default, so a test that forgets to set an answer never quits by accident; tests
    // overwrite it before each asked quit.
    QuitGuard::Answer answer{QuitGuard::Answer::Choice::cancel,
                             QuitGuard::Answer::Reminder::keepAsking};
    std::vector<std::optional<std::string>> activations;
    // Declared after every member its callbacks touch, so it is built after them and destroyed
    // before them.
    AppDelegate delegate{AppDelegate::Setup{
        defaults,
        [this](const QuitGuard::Warning&) {
            ++asked;
            if (whileAsking)
                whileAsking();
            return answer;
        },
        [this](const std::optional<std::string>& token) { activations.push_back(token); },
        [this](store::AppStore&, preferences::AppPreferences&, AppDelegate::OpenSection) {
            ++menuBarsMade;
            return std::make_unique<MenuBarItem>();
        },
    }};
};

// The first show starts the store, telemetry and the menu bar. Later shows must neither start the
// store again nor build a second menu bar.
TEST_F(AppDelegateTest, ShowingTheWindowAgainRepeatsTheWiringWithoutDuplicates) {
    showWindow();
    ASSERT_EQ(bridge->starts.size(), 1u);
    EXPECT_TRUE(telemetry.started());
    EXPECT_TRUE(delegate.hasMenuBar());

    showWindow();
    showWindow();
    EXPECT_EQ(bridge->starts.size(), 1u) << "the store starts once it has a folder";
    EXPECT_EQ(menuBarsMade, 1);
}

TEST_F(AppDelegateTest, ANotificationClickOpensItsProjectUnlessTheWorkspaceShowsIt) {
    struct Case {
        const char* name;
        std::optional<std::string> scope;
        std::optional<std::string> root;
        bool opensProject;
    };
    // Only a non-empty root naming another folder, with the scope not "all", opens a project. In
    // every case the section switches to work, the window opens once and the token is activated
    // once.
    const Case cases[] = {
        {"another project", std::nullopt, "/work/other", true},
        {"the current repository", std::nullopt, "/work/repo", false},
        {"every project is shown", "all", "/work/other", false},
        {"an empty root", std::nullopt, "", false},
        {"no root", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so the counts and section come only from that case.
        store.reset();
        makeStore();
        auto snapshot = makeSnapshot("/work/repo");
        snapshot.scope = c.scope;
        connectWith(snapshot);
        showWindow();
        // Moved off work so the switch back to work on a click can be seen.
        store->setSection(model::WorkspaceSection::patterns);
        windowOpened = 0;
        activations.clear();

        delegate.notificationClicked({"item-1", c.root, std::string("token-1")});
        settle();

        EXPECT_EQ(bridge->count("openProject"), c.opensProject ? 1u : 0u);
        EXPECT_EQ(store->section(), model::WorkspaceSection::work);
        EXPECT_EQ(windowOpened, 1);
        EXPECT_EQ(activations, (std::vector<std::optional<std::string>>{"token-1"}));
    }
}

TEST_F(AppDelegateTest, ANotificationClickBeforeTheWindowShowedOnlyBringsTheAppForward) {
    // Before showWindow the delegate has neither store nor window opener, so the click can only
    // record an activation, here with no token.
    delegate.openMainWindow = nullptr;
    delegate.notificationClicked({"item-1", std::string("/work/other"), std::nullopt});
    settle();
    EXPECT_EQ(bridge->count("openProject"), 0u);
    EXPECT_EQ(activations.size(), 1u);
}

TEST_F(AppDelegateTest, ReopeningShowsTheWindowOnlyWhenNoneIsVisible) {
    delegate.reopen(true);
    EXPECT_EQ(windowOpened, 0);
    delegate.reopen(false);
    EXPECT_EQ(windowOpened, 1);
    delegate.openMainWindow = nullptr;
    delegate.reopen(false);  // before the window was ever shown: accepted, nothing happens
    EXPECT_EQ(windowOpened, 1);
}

TEST_F(AppDelegateTest, QuitsAtOnceWhileInstallingOrWhenTheSessionEnds) {
    connectMarching(2);
    showWindow();
    answer.choice = QuitGuard::Answer::Choice::cancel;

    // Even with two generals marching, a session ending quits at once without the question; an
    // ordinary request asks, and the cancel answer cancels.
    EXPECT_EQ(delegate.shouldTerminate(QuitReason::sessionEnding), QuitReply::now);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(delegate.shouldTerminate(QuitReason::request), QuitReply::cancel);
    EXPECT_EQ(asked, 1);

    // While an update installs, a request quits at once; asked stays at 1.
    startInstalling();
    EXPECT_EQ(delegate.shouldTerminate(QuitReason::request), QuitReply::now);
    EXPECT_EQ(asked, 1);
}

TEST_F(AppDelegateTest, AskedQuitsFollowTheQuitGuard) {
    using Choice = QuitGuard::Answer::Choice;
    using Reminder = QuitGuard::Answer::Reminder;
    struct Case {
        const char* name;
        int marching;
        bool warningOff;
        Choice choice;
        QuitReply expected;
        int asks;
    };
    // The question is put only when a general is marching and the warning is not turned off.
    // Otherwise the reply is now and asked stays 0.
    const Case cases[] = {
        {"nothing attached", 0, false, Choice::cancel, QuitReply::now, 0},
        {"attached, the user quits", 1, false, Choice::quit, QuitReply::now, 1},
        {"attached, the user cancels", 1, false, Choice::cancel, QuitReply::cancel, 1},
        {"the question is turned off", 3, true, Choice::cancel, QuitReply::now, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        (void)defaults.remove(QuitGuard::warningOffKey);
        if (c.warningOff)
            (void)defaults.setBoolean(QuitGuard::warningOffKey, true);
        makeStore();
        connectMarching(c.marching);
        showWindow();
        asked = 0;
        answer = {c.choice, Reminder::keepAsking};
        EXPECT_EQ(delegate.shouldTerminate(QuitReason::request), c.expected);
        EXPECT_EQ(asked, c.asks);
    }
}

TEST_F(AppDelegateTest, QuitChosenAgainWhileTheQuestionIsOpenAsksOnce) {
    using Choice = QuitGuard::Answer::Choice;
    connectMarching(1);
    showWindow();
    std::vector<QuitReply> nested;
    int questions = 0;
    // The user chooses Quit twice more while the first question is open.
    whileAsking = [&] {
        // Only the first question runs the nested quits. If a nested call asked too, this guard
        // would stop the recursion; asked staying at 1 shows they never ask.
        if (++questions > 1)
            return;
        nested.push_back(delegate.shouldTerminate(QuitReason::request));
        nested.push_back(delegate.shouldTerminate(QuitReason::request));
    };
    answer = {Choice::quit, QuitGuard::Answer::Reminder::keepAsking};
    EXPECT_EQ(delegate.shouldTerminate(QuitReason::request), QuitReply::now);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(nested, (std::vector{QuitReply::cancel, QuitReply::cancel}))
        << "the open question decides";

    // Once answered, the next quit asks again.
    whileAsking = nullptr;
    answer = {Choice::cancel, QuitGuard::Answer::Reminder::keepAsking};
    // A cancel answer here shows the earlier question is closed and its quit answer is not reused.
    EXPECT_EQ(delegate.shouldTerminate(QuitReason::request), QuitReply::cancel);
    EXPECT_EQ(asked, 2);
}

TEST_F(AppDelegateTest, TerminatingStopsTheStoreOnce) {
    connectWith();
    showWindow();
    // Connecting and showing may already have stopped the bridge, so only the stops after this
    // point are counted.
    const int stopsBefore = bridge->stops;
    delegate.willTerminate();
    // A second willTerminate must not stop the store again; only one stop is added.
    delegate.willTerminate();
    EXPECT_EQ(bridge->stops, stopsBefore + 1);
    EXPECT_FALSE(store->isConnected());
}

TEST_F(AppDelegateTest, TheOpenSectionActionShowsTheWindowAndTheSection) {
    connectWith();
    showWindow();
    auto openSection = delegate.openSection();
    openSection(model::WorkspaceSection::connectors);
    EXPECT_EQ(windowOpened, 1);
    EXPECT_EQ(store->section(), model::WorkspaceSection::connectors);
    // With no section the store keeps connectors, but the window still opens and the app is
    // activated again, which gives two activations for the two calls.
    openSection(std::nullopt);
    EXPECT_EQ(windowOpened, 2);
    EXPECT_EQ(store->section(), model::WorkspaceSection::connectors);
    EXPECT_EQ(activations.size(), 2u);
}

TEST(LaunchMode, OnlyAFolderOrAnAutomatedLaunchBesideARunningAppRunsOnItsOwn) {
    struct Case {
        std::vector<std::string> arguments;
        bool anotherRuns;
        InstanceMode expected;
    };
    // The mode is independent only when another instance runs and the launch has either --repo
    // with a folder or --automation. Every other launch is shared.
    const Case cases[] = {
        {{"tessary-desktop"}, false, InstanceMode::shared},
        {{"tessary-desktop"}, true, InstanceMode::shared},
        {{"tessary-desktop", "--repo", "/src/a"}, false, InstanceMode::shared},
        {{"tessary-desktop", "--repo", "/src/a"}, true, InstanceMode::independent},
        // "--repo" without a folder names nothing to open.
        {{"tessary-desktop", "--repo"}, true, InstanceMode::shared},
        // A WebDriver server drives the process it started, never another.
        {{"tessary-desktop", "--automation"}, true, InstanceMode::independent},
        {{"tessary-desktop", "--automation"}, false, InstanceMode::shared},
    };
    for (const auto& c : cases) {
        // The arguments joined with spaces label a failing case, together with anotherRuns.
        std::string line;
        for (const auto& word : c.arguments)
            line += word + " ";
        EXPECT_EQ(instanceMode(c.arguments, c.anotherRuns), c.expected) << line << c.anotherRuns;
    }
}

}  // namespace
}  // namespace tessary::shell
