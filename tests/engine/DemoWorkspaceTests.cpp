// The demo workspace through the protocol: the setup step, generals with
// their pages, jobs that finish, and actions of every kind the app handles.

#include <thread>

#include "EngineFixture.h"

namespace tessary::engine::testing {
namespace {

// The demo starts at its setup step; most tests want its generals raised.
class DemoTest : public EngineTest {
  protected:
    // Base-class members are built first, so home and folder already exist when this initializer
    // starts the engine on folder.
    std::unique_ptr<EngineProcess> engine = startEngine(folder);

    // Runs the setup step's action; the first test shows that it ends setup and adds generals to
    // the snapshot.
    [[nodiscard]] Result<model::DesktopResponse, std::string> raise() {
        return engine->request("action", {{"actionId", "raise-general"}});
    }
};

// Returns the first item in humans whose kind matches, or null if none; the pointer points into
// snapshot and is valid only while it lives.
const model::DesktopItem* humanOfKind(const model::DesktopSnapshot& snapshot,
                                      std::string_view kind) {
    for (const auto& item : snapshot.humans)
        if (item.kind == kind)
            return &item;
    return nullptr;
}

TEST_F(DemoTest, SetupStepUntilAGeneralIsRaisedThenGeneralsWithPagesAndDoctrines) {
    // Before any action the snapshot is at setup, names raise-general as its action and has no
    // agents.
    TESSARY_REPLY(before, engine->request("snapshot"));
    ASSERT_TRUE(before.snapshot && before.snapshot->setup);
    EXPECT_EQ(before.snapshot->setup->actionID, std::optional<std::string>("raise-general"));
    EXPECT_TRUE(before.snapshot->agents.empty());
    EXPECT_TRUE(before.snapshot->findAction("raise-general"));

    TESSARY_REPLY(raised, raise());
    ASSERT_TRUE(raised.ok && raised.result && raised.snapshot);
    const auto& snapshot = *raised.snapshot;
    // A successful raise clears setup and removes the raise-general action.
    EXPECT_FALSE(snapshot.setup);
    EXPECT_FALSE(snapshot.findAction("raise-general"));

    int generals = 0;
    for (const auto& item : snapshot.agents) {
        // Only generals are checked; other agents in the list are skipped.
        if (!item.isGeneral())
            continue;
        ++generals;
        SCOPED_TRACE(item.id);
        EXPECT_TRUE(item.id.starts_with("general:"));
        ASSERT_TRUE(item.soldiers && !item.soldiers->empty());
        ASSERT_TRUE(item.page && item.page->updatedAt && item.page->bytes);
        // Each general's page must be an absolute page.html under this test's TESSARY_HOME.
        const std::filesystem::path page(item.page->path);
        EXPECT_TRUE(page.is_absolute());
        EXPECT_EQ(page.filename(), "page.html");
        EXPECT_TRUE(page.string().starts_with(home.string() + "/"));
        const auto html = readText(page);
        // The reported byte count is a double, so the length of the file as read back is cast
        // before comparing.
        EXPECT_EQ(*item.page->bytes, static_cast<double>(html.size()));
        EXPECT_NE(html.find(item.title), std::string::npos);
        EXPECT_NE(html.find((*item.soldiers)[0].mission), std::string::npos);

        ASSERT_TRUE(item.record);
        // A missing doctrine member becomes an empty JSONValue, so the chain still reaches
        // member("path"), whose result the next line asserts.
        const auto path =
            item.record->member("doctrine").value_or(model::JSONValue()).member("path");
        ASSERT_TRUE(path && path->kind() == model::JSONValue::Kind::string);
        const std::filesystem::path doctrine(std::string(path->json().get_string()));
        EXPECT_EQ(doctrine.filename(), "agent.md");
        EXPECT_TRUE(std::filesystem::is_regular_file(doctrine));
    }
    EXPECT_GE(generals, 2);

    // The raised general is remembered for the folder: a new engine starts past setup.
    EXPECT_EQ(engine->finish(), 0);
    // After a clean exit with status 0, a second engine on the same folder and home starts past
    // setup with agents already present.
    auto again = startEngine(folder);
    TESSARY_REPLY(later, again->request("snapshot"));
    ASSERT_TRUE(later.snapshot);
    EXPECT_FALSE(later.snapshot->setup);
    EXPECT_FALSE(later.snapshot->agents.empty());
}

TEST_F(DemoTest, AJobRunsThenFinishesAndChangesTheTag) {
    // The text is sent with surrounding spaces; the title is only checked to contain the phrase
    // itself.
    TESSARY_REPLY(started, engine->request("action", {{"actionId", "send-scout"},
                                                      {"text", "  map the billing module  "}}));
    ASSERT_TRUE(started.ok && started.result && started.snapshot && started.tag);
    ASSERT_TRUE(started.result->jobId);
    EXPECT_TRUE(started.result->message.starts_with("Started "));
    const auto* running = findById(started.snapshot->agents, *started.result->jobId);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->status, "Running");
    EXPECT_NE(running->title.find("map the billing module"), std::string::npos);

    // Jobs take one second here; poll as the app does until the item ends.
    std::string tag = *started.tag;
    std::optional<model::DesktopItem> finished;
    // Polling gives up after 30 seconds, so a stuck job fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Sending the last tag as known lets the engine answer with unchanged instead of a full
        // snapshot.
        TESSARY_REPLY(poll, engine->request("snapshot", {{"known", tag}}));
        ASSERT_TRUE(poll.ok && poll.tag);
        // An unchanged reply is not checked for a snapshot; the loop sleeps and polls again.
        if (poll.unchanged)
            continue;
        ASSERT_TRUE(poll.snapshot);
        // Every reply with a snapshot must bring a new tag, which becomes the known tag for the
        // next poll.
        EXPECT_NE(*poll.tag, tag);
        tag = *poll.tag;
        const auto* item = findById(poll.snapshot->agents, *started.result->jobId);
        ASSERT_TRUE(item);
        if (item->status == "Finished")
            finished = *item;
    }
    ASSERT_TRUE(finished) << "the job never finished";
    EXPECT_EQ(finished->state, std::optional<std::string>("finished"));
}

TEST_F(DemoTest, ARunningJobCanBeStopped) {
    // A separate engine whose jobs take 600 seconds, so the job is still running when the stop is
    // sent; extra overrides the fixture's one-second value.
    EngineProcess slow(EngineProcess::desktop(folder),
                       environment({{"TESSARY_DEMO_JOB_SECONDS", "600"}}));
    TESSARY_REPLY(started, slow.request("action", {{"actionId", "send-scout"}, {"text", "look"}}));
    ASSERT_TRUE(started.ok && started.result && started.result->jobId && started.snapshot);
    const auto* running = findById(started.snapshot->agents, *started.result->jobId);
    ASSERT_TRUE(running);
    // A running job offers exactly one action, and the test uses it as the stop.
    ASSERT_EQ(running->actions.size(), 1u);
    const auto stopId = running->actions[0].id;

    TESSARY_REPLY(stopped, slow.request("action", {{"actionId", stopId}}));
    ASSERT_TRUE(stopped.ok && stopped.snapshot);
    const auto* item = findById(stopped.snapshot->agents, *started.result->jobId);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, "Stopped");
    EXPECT_TRUE(item->actions.empty());

    // Sending the same stop to a job that has already stopped must fail.
    TESSARY_REPLY(again, slow.request("action", {{"actionId", stopId}}));
    EXPECT_FALSE(again.ok);
}

TEST_F(DemoTest, LinkAndHandoffResults) {
    TESSARY_REPLY(web, engine->request("action", {{"actionId", "open-field-guide"}}));
    ASSERT_TRUE(web.ok && web.result && web.result->url);
    // A plain web link result.
    EXPECT_TRUE(web.result->url->starts_with("https://"));

    TESSARY_REPLY(deep, engine->request("action", {{"actionId", "continue-in-claude"}}));
    ASSERT_TRUE(deep.ok && deep.result && deep.result->url);
    // The folder travels percent-encoded, every "/" as %2F, as the app requires.
    std::string encodedFolder;
    // Only "/" is replaced here, so this expected prefix matches only if the temporary folder path
    // holds no other character that needs encoding.
    for (const char c : folder.string())
        encodedFolder += c == '/' ? std::string("%2F") : std::string(1, c);
    // The deep link must start with the fixed scheme and path, the encoded folder, and then the
    // start of its q parameter.
    EXPECT_TRUE(deep.result->url->starts_with("claude://code/new?folder=" + encodedFolder + "&q="))
        << *deep.result->url;

    TESSARY_REPLY(terminal, engine->request("action", {{"actionId", "sign-in-codex"}}));
    // A terminal handoff: an absolute executable run in the project folder.
    ASSERT_TRUE(terminal.ok && terminal.result && terminal.result->handoff);
    const auto& handoff = *terminal.result->handoff;
    EXPECT_TRUE(handoff.executable.starts_with("/"));
    EXPECT_EQ(handoff.cwd, folder.string());
    ASSERT_TRUE(handoff.environment);
    ASSERT_TRUE(handoff.environment->contains("CLAUDE_CONFIG_DIR"));
    EXPECT_FALSE(handoff.environment->at("CLAUDE_CONFIG_DIR"));  // null: unset it
    // The environment may name only these two variables; any other name fails the test.
    for (const auto& [name, value] : *handoff.environment)
        EXPECT_TRUE(name == "CODEX_HOME" || name == "CLAUDE_CONFIG_DIR") << name;
}

TEST_F(DemoTest, AnsweringAQuestionTakesItOffTheWaitingList) {
    TESSARY_REPLY(raised, raise());
    ASSERT_TRUE(raised.snapshot);
    const auto* question = humanOfKind(*raised.snapshot, "question");
    ASSERT_TRUE(question && question->ask);
    ASSERT_FALSE(question->ask->options.empty());
    // The question's first action answers it and accepts free text.
    const auto& answer = question->actions.at(0);
    EXPECT_EQ(answer.acceptsText, std::optional<bool>(true));
    const auto waitingBefore = raised.snapshot->waitingOnYou().size();
    const auto* projectBefore = findProject(*raised.snapshot, folder);
    ASSERT_TRUE(projectBefore);
    // The project's needsYou count must equal the length of the waiting list, both before and
    // after answering.
    EXPECT_EQ(projectBefore->needsYou, std::optional<std::int64_t>(waitingBefore));

    const auto option =
        question->ask->options[1].argument.value_or(question->ask->options[1].label);
    TESSARY_REPLY(answered, engine->request("action", {{"actionId", answer.id}, {"text", option}}));
    ASSERT_TRUE(answered.ok && answered.result && answered.snapshot);
    EXPECT_NE(answered.result->message.find(option), std::string::npos);
    // The answered question leaves humans, and the waiting list shrinks by one.
    EXPECT_FALSE(findById(answered.snapshot->humans, question->id));
    EXPECT_EQ(answered.snapshot->waitingOnYou().size(), waitingBefore - 1);
    EXPECT_EQ(findProject(*answered.snapshot, folder)->needsYou,
              std::optional<std::int64_t>(waitingBefore - 1));
}

TEST_F(DemoTest, AConnectorTokenNeedsTextAndIsNeverEchoed) {
    // A made-up value that is searched for afterwards in the raw reply line and in the engine's
    // error output.
    const std::string token = "lin_api_very_secret_value";
    TESSARY_REPLY(first, engine->request("snapshot"));
    ASSERT_TRUE(first.snapshot);
    const auto* linear = findById(first.snapshot->connectors, "linear");
    ASSERT_TRUE(linear);
    EXPECT_FALSE(linear->connected);
    const auto* tokenAction = findById(linear->actions, "connector-linear-token");
    ASSERT_TRUE(tokenAction);
    EXPECT_EQ(tokenAction->connectorAction, std::optional<std::string>("token"));
    EXPECT_EQ(tokenAction->requiresText, std::optional<bool>(true));

    // Without text, the token action is refused.
    TESSARY_REPLY(withoutText, engine->request("action", {{"actionId", tokenAction->id}}));
    EXPECT_FALSE(withoutText.ok);

    // The request is written by hand and its reply read as a raw line, so the undecoded text
    // itself can be searched for the token.
    engine->sendLine(R"({"id":"token","method":"action","actionId":")" + tokenAction->id +
                     R"(","text":")" + token + R"("})");
    const auto line = engine->readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find(token), std::string::npos);
    const auto reply = model::decodeResponseLine(*line);
    ASSERT_TRUE(reply && reply->ok && reply->snapshot);
    EXPECT_TRUE(findById(reply->snapshot->connectors, "linear")->connected);
    EXPECT_EQ(engine->finish(), 0);
    // Once the engine has ended with status 0, its error output must not hold the token either.
    EXPECT_EQ(engine->errors().find(token), std::string::npos);
}

TEST_F(DemoTest, AWakeIsAcknowledgedOnce) {
    TESSARY_REPLY(raised, raise());
    // Raising a general yields at least one wake.
    ASSERT_TRUE(raised.snapshot && raised.snapshot->wakes && !raised.snapshot->wakes->empty());
    const auto wake = raised.snapshot->wakes->front();
    TESSARY_REPLY(ran, engine->request("action", {{"actionId", wake.id}}));
    ASSERT_TRUE(ran.ok && ran.result && ran.snapshot && ran.snapshot->wakes);
    EXPECT_FALSE(ran.result->message.empty());
    // Running the wake removes it from the wakes list, so it cannot be run a second time.
    EXPECT_FALSE(findById(*ran.snapshot->wakes, wake.id));
}

TEST_F(DemoTest, ConnectorsAndPatternsCoverEveryShape) {
    TESSARY_REPLY(reply, engine->request("snapshot"));
    ASSERT_TRUE(reply.snapshot);
    const auto& snapshot = *reply.snapshot;
    const auto* cloud = findById(snapshot.connectors, "google-cloud");
    ASSERT_TRUE(cloud && cloud->connection);
    // The cloud connector's connection must carry its projects and an account.
    EXPECT_TRUE(cloud->connection->googleCloud && cloud->connection->googleCloudProjects &&
                cloud->connection->account);
    const auto* github = findById(snapshot.connectors, "github");
    ASSERT_TRUE(github && github->connection && github->connection->repository);
    const auto* sentry = findById(snapshot.connectors, "sentry");
    // One connector is onboarded by device code and reports that in its connection.
    ASSERT_TRUE(sentry && sentry->onboarding && sentry->connection);
    EXPECT_EQ(sentry->onboarding->method, "deviceCode");
    EXPECT_TRUE(sentry->connection->deviceCode);

    // Exactly two patterns: the first is ready with a playbook, the second is not ready and gives
    // a reason.
    ASSERT_EQ(snapshot.patterns.size(), 2u);
    EXPECT_TRUE(snapshot.patterns[0].ready && snapshot.patterns[0].playbook);
    EXPECT_FALSE(snapshot.patterns[1].ready);
    EXPECT_TRUE(snapshot.patterns[1].reason);
    EXPECT_TRUE(snapshot.engines && !snapshot.engines->empty());
}

}  // namespace
}  // namespace tessary::engine::testing
