// The notification sender against a notification server on a private bus.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "FakeNotificationServer.h"
#include "PrivateBus.h"
#include "platform/FreedesktopNotifications.h"

namespace tessary {
namespace {

using platform::FreedesktopNotifications;
using platform::NotificationAvailability;
using platform::NotificationClick;
using platform::NotificationRequest;
using testing::FakeNotificationServer;
using testing::PrivateBus;
using testing::spinUntil;

class NotificationBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus.up())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        app = bus.connect();
        ASSERT_TRUE(app);
    }

    // Starts a server and a sender on the app's connection.
    void serve(std::vector<std::string> capabilities = {"body", "actions"}) {
        server.emplace(bus.connect(), std::move(capabilities));
        ASSERT_TRUE(server->owned());
        start();
    }

    void start() {
        sender.emplace(app.get());
        sender->setClickHandler(
            [this](const NotificationClick& click) { clicks.push_back(click); });
    }

    void postAndWait(const NotificationRequest& request) {
        const auto before = server->received().size();
        sender->post(request);
        ASSERT_TRUE(spinUntil([&] { return server->received().size() > before; }));
    }

    // Returns once the sender has handled every reply the server sent so
    // far: the server answers in order, and so the answer to a question asked
    // now comes after them.
    void catchUp() {
        bool answered = false;
        sender->checkAvailability([&](NotificationAvailability) { answered = true; });
        ASSERT_TRUE(spinUntil([&] { return answered; }));
    }

    PrivateBus bus;
    platform::gio::Ref<GDBusConnection> app;
    std::optional<FakeNotificationServer> server;
    std::optional<FreedesktopNotifications> sender;
    std::vector<NotificationClick> clicks;
};

TEST_F(NotificationBusTest, SendsTheNotificationAsTessaryWithADefaultAction) {
    serve();
    postAndWait({"item-1", "Needs you", "Review the plan", "/work/alpha"});

    const auto& got = server->received().at(0);
    EXPECT_EQ(got.appName, "Tessary");
    EXPECT_EQ(got.summary, "Needs you");
    EXPECT_EQ(got.body, "Review the plan");
    EXPECT_EQ(got.replacesId, 0u);
    EXPECT_EQ(got.stringHints.at("desktop-entry"), "app.tessary.Tessary");
    EXPECT_EQ(got.expireTimeout, -1);
    ASSERT_EQ(got.actions.size(), 2u);
    EXPECT_EQ(got.actions[0], "default");
    EXPECT_FALSE(got.stringHints.contains("sound-name"));
}

TEST_F(NotificationBusTest, BodyIsEscapedOnlyForServersThatReadMarkup) {
    struct Case {
        std::vector<std::string> capabilities;
        const char* expectedBody;
    };
    const Case cases[] = {
        {{"body", "body-markup"}, "Fix &lt;b&gt;bold&lt;/b&gt; &amp; more"},
        {{"body"}, "Fix <b>bold</b> & more"},
    };
    for (const auto& c : cases) {
        server.reset();
        sender.reset();
        serve(c.capabilities);
        postAndWait({"item", "Needs you", "Fix <b>bold</b> & more", "/r"});
        EXPECT_EQ(server->received().back().body, c.expectedBody);
    }
}

TEST_F(NotificationBusTest, AsksForTheDefaultSoundWhereTheServerPlaysSounds) {
    serve({"body", "sound"});
    postAndWait({"item", "Needs you", "x", "/r"});
    EXPECT_EQ(server->received().back().stringHints.at("sound-name"), "message-new-instant");
}

TEST_F(NotificationBusTest, ClickReachesTheHandlerWithItsDataAndToken) {
    serve();
    postAndWait({"item-1", "Needs you", "First", "/work/alpha", "ask-1"});
    postAndWait({"item-2", "Needs you", "Second", "/work/beta", "ask-2"});

    const auto second = server->received().at(1).id;
    server->emitActivationToken(second, "token-7");
    server->emitActionInvoked(second, "default");
    ASSERT_TRUE(spinUntil([&] { return !clicks.empty(); }));

    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].identifier, "item-2");
    EXPECT_EQ(clicks[0].projectRoot, "/work/beta");
    EXPECT_EQ(clicks[0].itemID, "ask-2");
    EXPECT_EQ(clicks[0].activationToken, "token-7");
}

TEST_F(NotificationBusTest, IgnoresClicksThatAreNotOursOrNotFromItsServer) {
    serve();
    postAndWait({"item-1", "Needs you", "First", "/work/alpha"});
    postAndWait({"item-2", "Needs you", "Second", "/work/beta"});
    const auto first = server->received().at(0).id;
    const auto second = server->received().at(1).id;
    auto rogue = bus.connect();

    // Each of these must be ignored; the bus delivers them before the real
    // click that follows, so once that click has arrived they all have.
    testing::emitForeignActionInvoked(rogue.get(), first, "default");  // another sender
    server->emitActionInvoked(first + 100, "default");                 // not one of ours
    server->emitActionInvoked(first, "other");                         // not the default action
    server->emitClosed(first);
    server->emitActionInvoked(first, "default");  // closed before
    server->emitActionInvoked(second, "default");
    ASSERT_TRUE(spinUntil([&] { return !clicks.empty(); }));

    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].identifier, "item-2");
}

TEST_F(NotificationBusTest, PostingTheSameIdentifierAgainReplacesTheNotification) {
    serve();
    postAndWait({"item-1", "Needs you", "First", "/work/alpha"});
    catchUp();
    postAndWait({"item-1", "Needs you", "Again", "/work/alpha"});
    EXPECT_EQ(server->received().at(1).replacesId, server->received().at(0).id);
}

TEST_F(NotificationBusTest, AvailabilityFollowsWhetherAServerAnswers) {
    std::vector<NotificationAvailability> answers;
    auto record = [&](NotificationAvailability answer) { answers.push_back(answer); };

    start();
    sender->checkAvailability(record);
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], NotificationAvailability::blocked);

    server.emplace(bus.connect(), std::vector<std::string>{"body"});
    sender->checkAvailability(record);
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1], NotificationAvailability::available);
}

TEST_F(NotificationBusTest, PostsMadeWhileAskingForCapabilitiesGoOutInOrder) {
    serve();
    sender->post({"a", "Needs you", "one", "/r"});
    sender->post({"b", "Needs you", "two", "/r"});
    sender->post({"c", "Needs you", "three", "/r"});
    ASSERT_TRUE(spinUntil([&] { return server->received().size() == 3; }));
    EXPECT_EQ(server->capabilityQuestions(), 1);
    EXPECT_EQ(server->received()[0].body, "one");
    EXPECT_EQ(server->received()[1].body, "two");
    EXPECT_EQ(server->received()[2].body, "three");
}

TEST_F(NotificationBusTest, TextThatIsNotUtf8IsMendedNotDropped) {
    serve();
    postAndWait({"item", "Needs you", std::string("caf\xE9 ok"), "/r"});
    EXPECT_NE(server->received().back().body.find("ok"), std::string::npos);
}

TEST(NotificationsWithoutABusTest, AreBlocked) {
    FreedesktopNotifications sender(nullptr);
    sender.post({"item", "Needs you", "x", "/r"});
    std::optional<NotificationAvailability> answer;
    sender.checkAvailability([&](NotificationAvailability given) { answer = given; });
    EXPECT_FALSE(answer) << "answered later, not inside the call";
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, NotificationAvailability::blocked);
}

}  // namespace
}  // namespace tessary
