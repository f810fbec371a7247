// The request loop of `tessary desktop`, driven through real pipes; every
// reply is read with the app's own decoder.

#include <string>

#include "EngineFixture.h"

namespace tessary::engine::testing {
namespace {

TEST_F(EngineTest, SnapshotCarriesTagAndIsUnchangedWhileNothingHappens) {
    auto engine = startEngine(folder);
    TESSARY_REPLY(first, engine->request("snapshot"));
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(first.snapshot && first.tag);
    EXPECT_EQ(first.snapshot->version, 1);
    EXPECT_EQ(first.snapshot->repo.root, folder.string());
    EXPECT_EQ(first.snapshot->repo.name, "alpha");
    EXPECT_FALSE(first.snapshot->readAt.empty());

    TESSARY_REPLY(same, engine->request("snapshot", {{"known", *first.tag}}));
    EXPECT_TRUE(same.ok);
    EXPECT_EQ(same.unchanged, std::optional<bool>(true));
    EXPECT_FALSE(same.snapshot);
    EXPECT_EQ(same.tag, first.tag);

    TESSARY_REPLY(stale, engine->request("snapshot", {{"known", "some-older-tag"}}));
    EXPECT_TRUE(stale.snapshot);
    EXPECT_FALSE(stale.unchanged);
    EXPECT_EQ(stale.tag, first.tag);
    EXPECT_EQ(engine->finish(), 0);
}

TEST_F(EngineTest, ReportsTheFoldersGitBranchAndRemote) {
    writeText(folder / ".git" / "HEAD", "ref: refs/heads/feature/billing\n");
    writeText(
        folder / ".git" / "config",
        "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = git@github.com:acme/ledger.git\n");
    auto engine = startEngine(folder);
    TESSARY_REPLY(reply, engine->request("snapshot"));
    ASSERT_TRUE(reply.snapshot);
    EXPECT_EQ(reply.snapshot->repo.branch, std::optional<std::string>("feature/billing"));
    EXPECT_EQ(reply.snapshot->repo.slug, std::optional<std::string>("acme/ledger"));
}

TEST_F(EngineTest, SkipsLinesWithoutAnIdAndKeepsAnswering) {
    auto engine = startEngine(folder);
    for (const std::string line :
         {"not json at all", "[1,2]", "{\"method\":\"snapshot\"}",
          "{\"id\":7,\"method\":\"snapshot\"}", "{\"id\":\"cut", "", "   "})
        engine->sendLine(line);
    engine->sendLine(std::string(2 << 20, 'x'));  // longer than any request may be
    engine->sendLine(R"({"id":"after","method":"snapshot"})");
    const auto reply = engine->readLine();
    ASSERT_TRUE(reply);
    const auto decoded = model::decodeResponseLine(*reply);
    ASSERT_TRUE(decoded) << decoded.error().describe();
    EXPECT_EQ(decoded->id, "after");
    EXPECT_TRUE(decoded->ok);
    EXPECT_EQ(engine->finish(), 0);
}

TEST_F(EngineTest, AnswersBadRequestsWithReadableErrors) {
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {R"({"id":"a"})", "bad_request"},
        {R"({"id":"b","method":"snapshot","known":5})", "bad_request"},
        {R"({"id":"c","method":"teleport"})", "unknown_method"},
        {R"({"id":"d","method":"action"})", "bad_request"},
        {R"({"id":"e","method":"action","actionId":"no-such-action"})", "unknown_action"},
        {R"({"id":"f","method":"openProject"})", "bad_request"},
        {R"({"id":"g","method":"openProject","repo":"relative/path"})", "bad_request"},
        {R"({"id":"h","method":"openProject","repo":"/no/such/folder/anywhere"})", "not_found"},
        {R"({"id":"i","method":"closeProject","repo":"/no/such/folder/anywhere"})",
         "unknown_project"},
        {R"({"id":"j","method":"action","actionId":"send-scout"})", "text_required"},
        {R"({"id":"k","method":"action","actionId":"send-scout","text":" \n "})", "text_required"},
    };
    auto engine = startEngine(folder);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        engine->sendLine(testCase.line);
        const auto line = engine->readLine();
        ASSERT_TRUE(line);
        const auto reply = model::decodeResponseLine(*line);
        ASSERT_TRUE(reply) << reply.error().describe();
        EXPECT_FALSE(reply->ok);
        ASSERT_TRUE(reply->error);
        EXPECT_EQ(reply->error->code, testCase.code);
        EXPECT_FALSE(reply->error->message.empty());
        EXPECT_FALSE(reply->snapshot);
    }
    TESSARY_REPLY(still, engine->request("snapshot"));
    EXPECT_TRUE(still.ok);
}

TEST_F(EngineTest, AnswersEveryRequestOfOneWriteInOrder) {
    auto engine = startEngine(folder);
    engine->sendLine(R"({"id":"one","method":"snapshot"})"
                     "\n"
                     R"({"id":"two","method":"nope"})"
                     "\n"
                     R"({"id":"three","method":"snapshot"})");
    for (const char* id : {"one", "two", "three"}) {
        const auto line = engine->readLine();
        ASSERT_TRUE(line);
        const auto reply = model::decodeResponseLine(*line);
        ASSERT_TRUE(reply) << reply.error().describe();
        EXPECT_EQ(reply->id, id);
    }
}

TEST_F(EngineTest, ExitsWhenStandardInputEnds) {
    auto engine = startEngine(folder);
    EXPECT_EQ(engine->finish(), 0);
}

TEST_F(EngineTest, AMissingStartFolderIsReportedUntilAnotherIsOpened) {
    auto engine = startEngine(scratch.path() / "gone");
    TESSARY_REPLY(missing, engine->request("snapshot"));
    EXPECT_FALSE(missing.ok);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, "folder_missing");
    TESSARY_REPLY(opened, engine->request("openProject", {{"repo", folder.string()}}));
    ASSERT_TRUE(opened.ok && opened.snapshot);
    EXPECT_EQ(opened.snapshot->repo.root, folder.string());
}

}  // namespace
}  // namespace tessary::engine::testing
