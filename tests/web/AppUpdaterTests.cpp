#include <gtest/gtest.h>

#include <vector>

#include "core/VirtualScheduler.h"
#include "integrations/AppUpdater.h"

namespace tessary::integrations {
namespace {

// 32 bytes 0x00..0x1f in standard Base64.
const std::string validKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string validFeed = "https://updates.tessary.app/linux/feed.json";

web::BundleInfo bundleWith(std::optional<std::string> feed, std::optional<std::string> key) {
    web::BundleInfo bundle;
    if (feed)
        bundle.strings[UpdateConfiguration::feedKey] = *feed;
    if (key)
        bundle.strings[UpdateConfiguration::publicKeyKey] = *key;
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
        const auto configuration = UpdateConfiguration::read(bundleWith(c.feed, c.key));
        EXPECT_EQ(configuration.has_value(), c.configured)
            << c.feed.value_or("(no feed)") << " / " << c.key.value_or("(no key)");
    }
    const auto configuration = UpdateConfiguration::read(bundleWith(validFeed, validKey));
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->feedURL, validFeed);
    EXPECT_EQ(configuration->publicKey[0], 0x00);
    EXPECT_EQ(configuration->publicKey[31], 0x1f);
}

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
};

class AppUpdaterTest : public ::testing::Test {
  protected:
    std::unique_ptr<AppUpdater> make(web::BundleInfo bundle = bundleWith(validFeed, validKey)) {
        return std::make_unique<AppUpdater>(
            bundle, scheduler,
            [this](const UpdateConfiguration&, AppUpdater&) {
                auto made = std::make_unique<FakeFramework>();
                made->startResult = startResult;
                framework = made.get();
                return made;
            },
            [this](const std::string& message) { alerts.push_back(message); });
    }

    // A reply that records the choices it receives.
    InstallReply recordingReply() {
        return [this](UpdateChoice choice) { replies.push_back(choice); };
    }

    core::VirtualScheduler scheduler;
    Status startResult;
    FakeFramework* framework = nullptr;
    std::vector<std::string> alerts;
    std::vector<UpdateChoice> replies;
};

TEST_F(AppUpdaterTest, WithoutConfigurationOrFrameworkThereIsNoUpdater) {
    const auto unconfigured = make(bundleWith("http://updates.tessary.app/feed.json", validKey));
    EXPECT_EQ(framework, nullptr) << "no framework is made for an unsafe configuration";
    EXPECT_FALSE(unconfigured->isConfigured());
    EXPECT_FALSE(unconfigured->canCheckForUpdates());
    EXPECT_FALSE(unconfigured->automaticallyChecksForUpdates());
    unconfigured->checkForUpdates();

    AppUpdater frameworkless(bundleWith(validFeed, validKey), scheduler, nullptr, nullptr);
    EXPECT_FALSE(frameworkless.isConfigured());
    EXPECT_FALSE(frameworkless.canCheckForUpdates());
}

TEST_F(AppUpdaterTest, MirrorsTheFrameworksPropertiesAndForwardsRequests) {
    const auto updater = make();
    ASSERT_TRUE(updater->isConfigured());
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());

    int notices = 0;
    updater->willChange.connect([&] { ++notices; });
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(notices, 1);
    framework->canCheck = false;
    framework->changed.emit();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    EXPECT_EQ(framework->checks, 1);
}

TEST_F(AppUpdaterTest, StartFailureLeavesNoUpdaterAndAlertsLater) {
    startResult = fail("The update feed could not be read.");
    const auto updater = make();
    EXPECT_FALSE(updater->isConfigured());
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_TRUE(alerts.empty()) << "the alert waits for start-up to return";
    scheduler.runPending();
    EXPECT_EQ(alerts, std::vector<std::string>{"The update feed could not be read."});
}

TEST_F(AppUpdaterTest, InstallsOnlyTheReadyUpdateOfThatVersion) {
    struct Case {
        const char* name;
        const char* offered;
        bool ready;
        const char* requested;
        bool installs;
    };
    const Case cases[] = {
        {"ready and matching", "2.0", true, "2.0", true},
        {"another version", "2.0", true, "2.1", false},
        {"not ready yet", "2.0", false, "2.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replies.clear();
        const auto updater = make();
        updater->willShowUpdate({c.offered, false, false});
        EXPECT_EQ(updater->availableUpdate(), (AppUpdater::AvailableUpdate{c.offered, false}));
        InstallReply standardWindow;
        if (c.ready)
            standardWindow = updater->readyToInstall(recordingReply());
        EXPECT_EQ(updater->availableUpdate(), (AppUpdater::AvailableUpdate{c.offered, c.ready}));

        updater->installUpdate(c.requested);
        EXPECT_EQ(updater->isInstalling(), c.installs);
        EXPECT_EQ(updater->availableUpdate().has_value(), !c.installs);
        EXPECT_EQ(replies,
                  c.installs ? std::vector{UpdateChoice::install} : std::vector<UpdateChoice>{});
        // The framework's own window answering afterwards reaches nobody.
        if (standardWindow && c.installs) {
            standardWindow(UpdateChoice::dismiss);
            EXPECT_EQ(replies.size(), 1u);
        }
    }
}

TEST_F(AppUpdaterTest, StandardWindowAnswersWhenThePageDidNot) {
    const auto updater = make();
    updater->willShowUpdate({"3.0", false, false});
    const auto standardWindow = updater->readyToInstall(recordingReply());
    standardWindow(UpdateChoice::skip);
    EXPECT_EQ(replies, std::vector{UpdateChoice::skip});
    EXPECT_FALSE(updater->isInstalling());
    EXPECT_FALSE(updater->availableUpdate());
    updater->installUpdate("3.0");
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(AppUpdaterTest, PendingReplyIsDroppedUncalledByANewOfferOrTheCycleEnd) {
    const auto updater = make();
    updater->willShowUpdate({"2.0", false, false});
    (void)updater->readyToInstall(recordingReply());
    updater->willShowUpdate({"2.1", false, false});
    EXPECT_EQ(updater->availableUpdate(), (AppUpdater::AvailableUpdate{"2.1", false}));
    updater->replyToInstallation(UpdateChoice::install);
    EXPECT_TRUE(replies.empty());

    (void)updater->readyToInstall(recordingReply());
    updater->replyToInstallation(UpdateChoice::install);
    EXPECT_TRUE(updater->isInstalling());
    updater->updateCycleWillFinish();
    EXPECT_FALSE(updater->isInstalling());

    updater->willShowUpdate({"2.2", false, false});
    (void)updater->readyToInstall(recordingReply());
    updater->updateCycleWillFinish();
    EXPECT_FALSE(updater->availableUpdate());
    updater->replyToInstallation(UpdateChoice::install);
    EXPECT_EQ(replies, std::vector{UpdateChoice::install}) << "only the one answered before";
}

TEST_F(AppUpdaterTest, ScheduledUpdatesGoToTheStandardWindowOnlyWhenCriticalOrInformational) {
    const auto updater = make();
    EXPECT_TRUE(updater->supportsGentleScheduledUpdateReminders());
    EXPECT_FALSE(
        updater->standardUserDriverShouldHandleShowingScheduledUpdate({"2", false, false}, true));
    EXPECT_TRUE(
        updater->standardUserDriverShouldHandleShowingScheduledUpdate({"2", true, false}, false));
    EXPECT_TRUE(
        updater->standardUserDriverShouldHandleShowingScheduledUpdate({"2", false, true}, false));
}

TEST_F(AppUpdaterTest, StandardWindowAnsweringAfterTheUpdaterIsGoneDoesNothing) {
    auto updater = make();
    const auto standardWindow = updater->readyToInstall(recordingReply());
    updater.reset();
    standardWindow(UpdateChoice::install);
    EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace tessary::integrations
