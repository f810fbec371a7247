// The app's updater state over a scripted update framework and the real
// user driver: configuration, the mirrored properties, offers in the page and
// in the standard windows, and who answers the ready-to-install question.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "TestFolder.h"
#include "UpdateFixtures.h"
#include "core/VirtualScheduler.h"
#include "integrations/AppUpdater.h"
#include "updates/FakeUpdateWindows.h"

namespace tessary::integrations {
namespace {

using updates::FakeUpdateWindows;
using Shown = FakeUpdateWindows::Shown;

// 32 bytes 0x00..0x1f in standard Base64.
const std::string validKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string validFeed = "https://updates.tessary.app/linux/feed.json";

updates::HostBundle bundleWith(std::optional<std::string> feed, std::optional<std::string> key,
                               std::optional<std::string> build = "100") {
    updates::HostBundle bundle;
    if (feed)
        bundle.info.strings[UpdateConfiguration::feedKey] = *feed;
    if (key)
        bundle.info.strings[UpdateConfiguration::publicKeyKey] = *key;
    if (build)
        bundle.info.strings["CFBundleVersion"] = *build;
    bundle.info.strings["CFBundleShortVersionString"] = "1.0";
    return bundle;
}

TEST(UpdateConfiguration, NeedsASafeHttpsFeedAndA32ByteKey) {
    struct Case {
        std::optional<std::string> feed;
        std::optional<std::string> key;
        bool configured;
    };
    const Case cases[] = {
        {validFeed, validKey, true},
        {"https://updates.tessary.app:8443/feed.json?channel=beta", validKey, true},
        {std::nullopt, validKey, false},
        {validFeed, std::nullopt, false},
        {"http://updates.tessary.app/feed.json", validKey, false},
        {"HTTPS://updates.tessary.app/feed.json", validKey, false},
        {"ftp://updates.tessary.app/feed.json", validKey, false},
        {"https:///feed.json", validKey, false},
        {"https:feed.json", validKey, false},
        {"https://maya@updates.tessary.app/feed.json", validKey, false},
        {"https://maya:secret@updates.tessary.app/feed.json", validKey, false},
        {"https://:secret@updates.tessary.app/feed.json", validKey, false},
        {"https://updates tessary.app/feed.json", validKey, false},
        {"", validKey, false},
        // 31 and 33 bytes.
        {validFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", false},
        {validFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", false},
        {validFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", false},
        {validFeed, " AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", false},
        {validFeed, "AAECAwQFBgcICQoLDA0ODxAREhMU\nFRYXGBkaGxwdHh8=", false},
        {validFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh-_", false},
        {validFeed, "", false},
    };
    for (const auto& c : cases) {
        const auto configuration = UpdateConfiguration::read(bundleWith(c.feed, c.key).info);
        EXPECT_EQ(configuration.has_value(), c.configured)
            << c.feed.value_or("(no feed)") << " / " << c.key.value_or("(no key)");
    }
    const auto configuration = UpdateConfiguration::read(bundleWith(validFeed, validKey).info);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->feedURL, validFeed);
    EXPECT_EQ(configuration->publicKey[0], 0x00);
    EXPECT_EQ(configuration->publicKey[31], 0x1f);
    EXPECT_EQ(configuration->signatureURL(), "https://updates.tessary.app/linux/feed.json.sig");
    const UpdateConfiguration withQuery{"https://u.example/f.json?channel=beta", {}};
    EXPECT_EQ(withQuery.signatureURL(), "https://u.example/f.json.sig?channel=beta");
}

// The update framework, scripted: it starts or fails, mirrors its two
// properties, and keeps the user driver it was made with.
struct FakeFramework : UpdateFramework {
    Status start() override { return startResult; }
    void checkForUpdates() override { ++checks; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        automatic = enabled;
        changed.emit();
    }

    Status startResult;
    bool canCheck = true;
    bool automatic = true;
    int checks = 0;
    updates::UserDriver* driver = nullptr;
};

class AppUpdaterTest : public ::testing::Test {
  protected:
    std::unique_ptr<AppUpdater> make(updates::HostBundle bundle = bundleWith(validFeed, validKey)) {
        auto updater = std::make_unique<AppUpdater>(
            bundle, scheduler,
            [this](const updates::HostBundle&, const updates::HostBundle&,
                   updates::UserDriver& driver) {
                auto made = std::make_unique<FakeFramework>();
                made->startResult = startResult;
                made->driver = &driver;
                framework = made.get();
                return made;
            },
            &windows, [this](const std::string& message) { alerts.push_back(message); });
        scheduler.runPending();
        return updater;
    }

    // The framework finds an update and shows it through the driver.
    void offer(const std::string& version, bool userInitiated = false, bool critical = false) {
        updates::UpdateItem item;
        item.displayVersion = version;
        item.critical = critical;
        framework->driver->showUpdateFound(item, {userInitiated},
                                           [this](updates::UpdateChoice) { ++offerReplies; });
    }
    // The framework has downloaded the update and asks to install it.
    void ready() {
        framework->driver->showReadyToInstallAndRelaunch(
            [this](updates::UpdateChoice choice) { replies.push_back(choice); });
    }

    core::VirtualScheduler scheduler;
    FakeUpdateWindows windows;
    Status startResult;
    FakeFramework* framework = nullptr;
    std::vector<std::string> alerts;
    std::vector<UpdateChoice> replies;
    int offerReplies = 0;
};

TEST_F(AppUpdaterTest, WithoutAUsableConfigurationThereIsNoUpdater) {
    struct Case {
        const char* name;
        updates::HostBundle bundle;
    };
    const Case cases[] = {
        {"http feed", bundleWith("http://updates.tessary.app/feed.json", validKey)},
        {"user name in the feed", bundleWith("https://maya@updates.tessary.app/f.json", validKey)},
        {"short key", bundleWith(validFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==")},
        {"development build without a build number", bundleWith(validFeed, validKey, std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        framework = nullptr;
        const auto updater = make(c.bundle);
        EXPECT_EQ(framework, nullptr) << "no framework is made";
        EXPECT_FALSE(updater->isConfigured());
        EXPECT_FALSE(updater->isManagedBySystem());
        EXPECT_FALSE(updater->canCheckForUpdates());
        EXPECT_FALSE(updater->automaticallyChecksForUpdates());
        updater->checkForUpdates();
    }

    AppUpdater frameworkless(bundleWith(validFeed, validKey), scheduler, nullptr, &windows,
                             nullptr);
    EXPECT_FALSE(frameworkless.isConfigured());
}

TEST_F(AppUpdaterTest, ABundleThisUserCannotReplaceIsManagedByTheSystem) {
    testing::TestFolder folder;
    auto bundle = bundleWith(validFeed, validKey);
    bundle.directory = folder / "Tessary";
    std::filesystem::create_directories(bundle.directory);

    ::chmod(bundle.directory.c_str(), 0555);
    EXPECT_TRUE(updates::testing::asUnprivilegedUser([&] {
        const auto updater = make(bundle);
        return updater->isManagedBySystem() && !updater->isConfigured() && framework == nullptr;
    }));
    ::chmod(bundle.directory.c_str(), 0755);
    const auto updater = make(bundle);
    EXPECT_FALSE(updater->isManagedBySystem());
    EXPECT_TRUE(updater->isConfigured());
}

TEST_F(AppUpdaterTest, MirrorsTheFrameworksPropertiesOnALaterTurn) {
    const auto updater = make();
    ASSERT_TRUE(updater->isConfigured());
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());

    int notices = 0;
    updater->willChange.connect([&] { ++notices; });
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates()) << "delivered on the main loop";
    scheduler.runPending();
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(notices, 1);
    framework->canCheck = false;
    framework->changed.emit();
    scheduler.runPending();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    EXPECT_EQ(framework->checks, 1);
}

TEST_F(AppUpdaterTest, StartFailureLeavesNoUpdaterAndAlertsLater) {
    startResult = fail("Tessary cannot check for updates because this system has no TLS support.");
    alerts.clear();
    auto updater = std::make_unique<AppUpdater>(
        bundleWith(validFeed, validKey), scheduler,
        [this](const updates::HostBundle&, const updates::HostBundle&, updates::UserDriver&) {
            auto made = std::make_unique<FakeFramework>();
            made->startResult = startResult;
            return made;
        },
        &windows, [this](const std::string& message) { alerts.push_back(message); });
    EXPECT_FALSE(updater->isConfigured());
    EXPECT_TRUE(alerts.empty()) << "the alert waits for start-up to return";
    scheduler.runPending();
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(alerts, std::vector<std::string>{startResult.error()});
}

TEST_F(AppUpdaterTest, ScheduledOffersGoToThePageUnlessCriticalOrAskedFor) {
    struct Case {
        const char* name;
        bool userInitiated;
        bool critical;
        bool windowShows;
    };
    const Case cases[] = {
        {"scheduled", false, false, false},
        {"scheduled and critical", false, true, true},
        {"asked for by the user", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows = {};
        const auto updater = make();
        offer("2.0", c.userInitiated, c.critical);
        EXPECT_EQ(updater->availableUpdate(), (AppUpdater::AvailableUpdate{"2.0", false}));
        EXPECT_EQ(windows.shown == Shown::available, c.windowShows);
    }
    // An information-only update is the standard window's too.
    EXPECT_TRUE(make()->standardUserDriverShouldHandleShowingScheduledUpdate(
        {"2", 2, false, true, "https://tessary.app/2", {}, {}}, false));

    // The page's "show update" asks the framework, which brings the held
    // offer to the window.
    windows = {};
    const auto updater = make();
    offer("2.0");
    framework->driver->showUpdateInFocus();
    EXPECT_EQ(windows.shown, Shown::available);
    EXPECT_EQ(windows.available->version, "2.0");
    EXPECT_EQ(windows.available->runningVersion, "1.0");
}

TEST_F(AppUpdaterTest, InstallsOnlyTheReadyUpdateOfThatVersion) {
    struct Case {
        const char* name;
        bool ready;
        const char* requested;
        bool installs;
    };
    const Case cases[] = {
        {"ready and matching", true, "2.0", true},
        {"another version", true, "2.1", false},
        {"not ready yet", false, "2.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replies.clear();
        const auto updater = make();
        offer("2.0");
        if (c.ready)
            ready();
        EXPECT_EQ(updater->availableUpdate(), (AppUpdater::AvailableUpdate{"2.0", c.ready}));

        updater->installUpdate(c.requested);
        EXPECT_EQ(updater->isInstalling(), c.installs);
        EXPECT_EQ(updater->availableUpdate().has_value(), !c.installs);
        EXPECT_EQ(replies,
                  c.installs ? std::vector{UpdateChoice::install} : std::vector<UpdateChoice>{});
    }
}

TEST_F(AppUpdaterTest, OnlyTheFirstAnswerToTheReadyQuestionCounts) {
    // The page answers, then the standard window: no second answer.
    auto updater = make();
    offer("2.0");
    ready();
    ASSERT_EQ(windows.shown, Shown::ready);
    updater->installUpdate("2.0");
    windows.answerReady(false);
    EXPECT_EQ(replies, std::vector{UpdateChoice::install});
    EXPECT_TRUE(updater->isInstalling());

    // The window answers first: the page's install finds nothing pending.
    replies.clear();
    updater = make();
    offer("3.0");
    ready();
    windows.answerReady(false);
    EXPECT_EQ(replies, std::vector{UpdateChoice::dismiss});
    EXPECT_FALSE(updater->isInstalling());
    EXPECT_FALSE(updater->availableUpdate());
    updater->installUpdate("3.0");
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(AppUpdaterTest, PendingReplyIsDroppedUncalledByANewOfferOrTheCycleEnd) {
    const auto updater = make();
    offer("2.0");
    ready();
    offer("2.1");
    EXPECT_EQ(updater->availableUpdate(), (AppUpdater::AvailableUpdate{"2.1", false}));
    updater->replyToInstallation(UpdateChoice::install);
    EXPECT_TRUE(replies.empty());

    ready();
    updater->replyToInstallation(UpdateChoice::install);
    EXPECT_TRUE(updater->isInstalling());
    framework->driver->dismissUpdateInstallation();
    EXPECT_FALSE(updater->isInstalling());

    offer("2.2");
    ready();
    framework->driver->dismissUpdateInstallation();
    EXPECT_FALSE(updater->availableUpdate());
    EXPECT_EQ(windows.shown, Shown::none) << "the cycle's windows close";
    updater->replyToInstallation(UpdateChoice::install);
    windows.answerReady(true);
    EXPECT_EQ(replies, std::vector{UpdateChoice::install}) << "only the one answered before";
}

TEST_F(AppUpdaterTest, StandardWindowAnsweringAfterTheUpdaterIsGoneDoesNothing) {
    auto updater = make();
    offer("2.0");
    ready();
    auto answer = std::exchange(windows.readyAnswer, nullptr);
    updater.reset();
    answer(true);
    EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace tessary::integrations
