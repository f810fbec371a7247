// A folder's .tessary/workspace.json replaces the demo and scripts results.

#include <thread>

#include "EngineFixture.h"

namespace tessary::engine::testing {
namespace {

constexpr const char* scriptedWorkspace = R"({
  "snapshot": {
    "repo": {"name": "Ledger", "branch": "release"},
    "humans": [
      {"id": "ask-1", "title": "Ship on Friday?", "status": "Needs you", "kind": "question",
       "psw": {"problem": "p", "solution": "s", "watch": "w"}, "details": [],
       "actions": [{"id": "answer-1", "label": "Answer", "kind": "answer", "acceptsText": true}],
       "insight": {"itemId": "ask-1", "activity": "waiting", "thread": []},
       "ask": {"kind": "choice", "question": "Ship on Friday?", "options": [{"label": "Yes"}, {"label": "No"}]}},
      {"id": "note-1", "title": "FYI", "status": "Note", "kind": "note",
       "psw": {"problem": "p", "solution": "s", "watch": "w"}, "details": [], "actions": [],
       "insight": {"itemId": "note-1", "activity": "", "thread": []}}
    ],
    "actions": [
      {"id": "deploy", "label": "Deploy", "kind": "job"},
      {"id": "docs", "label": "Docs", "kind": "link"},
      {"id": "login", "label": "Log in", "kind": "handoff"},
      {"id": "broken", "label": "Broken", "kind": "job"},
      {"id": "plain", "label": "Plain", "kind": "job"}
    ],
    "notes": ["scripted"],
    "board": {"columns": [], "owner": null}
  },
  "actions": {
    "deploy": {"message": "Started deploy", "job": {"title": "Deploy to staging", "seconds": 0.5}},
    "docs": {"message": "Opening docs", "url": "https://example.com/docs"},
    "login": {"message": "Log in", "handoff": {"executable": "/usr/bin/env", "arguments": ["true"],
              "cwd": "/tmp", "environment": {"CODEX_HOME": "/tmp/codex", "CLAUDE_CONFIG_DIR": null}}},
    "broken": {"error": {"code": "deploy_failed", "message": "Staging is down."}}
  }
})";

class WorkspaceFileTest : public EngineTest {
  protected:
    void script(const std::string& text) {
        writeText(folder / ".tessary" / "workspace.json", text);
    }
};

TEST_F(WorkspaceFileTest, TheFileReplacesTheDemo) {
    script(scriptedWorkspace);
    auto engine = startEngine(folder);
    TESSARY_REPLY(reply, engine->request("snapshot"));
    ASSERT_TRUE(reply.ok && reply.snapshot);
    const auto& snapshot = *reply.snapshot;
    EXPECT_EQ(snapshot.repo.root, folder.string());  // always the real folder
    EXPECT_EQ(snapshot.repo.name, "Ledger");
    EXPECT_EQ(snapshot.repo.branch, std::optional<std::string>("release"));
    ASSERT_EQ(snapshot.humans.size(), 2u);
    EXPECT_TRUE(snapshot.agents.empty());
    EXPECT_TRUE(snapshot.connectors.empty());
    EXPECT_FALSE(snapshot.setup);
    EXPECT_EQ(snapshot.notes, std::vector<std::string>{"scripted"});
    ASSERT_TRUE(snapshot.board);
    EXPECT_EQ(snapshot.board->member("owner")->kind(), model::JSONValue::Kind::null);
    EXPECT_EQ(findProject(snapshot, folder)->needsYou, std::optional<std::int64_t>(1));
}

TEST_F(WorkspaceFileTest, ScriptedResultsComeBackAsWritten) {
    script(scriptedWorkspace);
    auto engine = startEngine(folder);

    TESSARY_REPLY(docs, engine->request("action", {{"actionId", "docs"}}));
    ASSERT_TRUE(docs.ok && docs.result);
    EXPECT_EQ(docs.result->message, "Opening docs");
    EXPECT_EQ(docs.result->url, std::optional<std::string>("https://example.com/docs"));

    TESSARY_REPLY(login, engine->request("action", {{"actionId", "login"}}));
    ASSERT_TRUE(login.ok && login.result && login.result->handoff);
    const auto& environment = login.result->handoff->environment;
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->at("CODEX_HOME"), std::optional<std::string>("/tmp/codex"));
    EXPECT_FALSE(environment->at("CLAUDE_CONFIG_DIR"));

    TESSARY_REPLY(broken, engine->request("action", {{"actionId", "broken"}}));
    EXPECT_FALSE(broken.ok);
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(broken.error->code, "deploy_failed");
    EXPECT_EQ(broken.error->message, "Staging is down.");

    // An action the file lists without a scripted result still answers.
    TESSARY_REPLY(plain, engine->request("action", {{"actionId", "plain"}}));
    ASSERT_TRUE(plain.ok && plain.result);
    EXPECT_FALSE(plain.result->message.empty());

    TESSARY_REPLY(answered, engine->request("action", {{"actionId", "answer-1"}, {"text", "Yes"}}));
    ASSERT_TRUE(answered.ok && answered.result);
}

TEST_F(WorkspaceFileTest, AScriptedJobRunsUnderItsOwnTitleAndFinishes) {
    script(scriptedWorkspace);
    auto engine = startEngine(folder);
    TESSARY_REPLY(started, engine->request("action", {{"actionId", "deploy"}}));
    ASSERT_TRUE(started.ok && started.result && started.result->jobId && started.snapshot);
    EXPECT_EQ(started.result->message, "Started deploy");
    const auto* item = findById(started.snapshot->agents, *started.result->jobId);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Deploy to staging");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string status = item->status;
    while (status != "Finished" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        TESSARY_REPLY(poll, engine->request("snapshot"));
        ASSERT_TRUE(poll.snapshot);
        status = findById(poll.snapshot->agents, *started.result->jobId)->status;
    }
    EXPECT_EQ(status, "Finished");
}

TEST_F(WorkspaceFileTest, EditsShowOnTheNextSnapshot) {
    script(R"({"snapshot": {"notes": ["first"]}})");
    auto engine = startEngine(folder);
    TESSARY_REPLY(first, engine->request("snapshot"));
    ASSERT_TRUE(first.ok && first.tag);
    script(R"({"snapshot": {"notes": ["second"]}})");
    TESSARY_REPLY(second, engine->request("snapshot", {{"known", *first.tag}}));
    ASSERT_TRUE(second.ok && second.snapshot);
    EXPECT_EQ(second.snapshot->notes, std::vector<std::string>{"second"});
}

TEST_F(WorkspaceFileTest, AFileThatBreaksTheRecordRulesIsReportedWithWhere) {
    struct Case {
        const char* file;
        const char* where;
    };
    const Case cases[] = {
        {"{ not json", "not valid JSON"},
        {"[]", "JSON object"},
        {R"({"snapshot": {"humans": [{"id": "x"}]}})", "snapshot.humans[0]"},
        {R"({"snapshot": {"notes": "one"}})", "snapshot.notes"},
        {R"({"snapshot": {"connectors": [{"id": "c", "name": "C", "summary": "s", "connected": 1,
             "missing": [], "requires": [], "actions": []}]}})",
         "snapshot.connectors[0]"},
        {R"({"actions": {"go": {"url": "https://example.com"}}})", "actions.go"},
        {R"({"actions": {"go": {"message": "m", "job": {"title": "t"}}}})", "actions.go.job"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.file);
        script(testCase.file);
        auto engine = startEngine(folder);
        TESSARY_REPLY(reply, engine->request("snapshot"));
        EXPECT_FALSE(reply.ok);
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->code, "workspace_file");
        EXPECT_NE(reply.error->message.find(testCase.where), std::string::npos)
            << reply.error->message;
    }
}

TEST_F(WorkspaceFileTest, AnOtherVersionCanBeScriptedForTheAppsRefusal) {
    script(R"({"snapshot": {"version": 2}})");
    auto engine = startEngine(folder);
    TESSARY_REPLY(reply, engine->request("snapshot"));
    ASSERT_TRUE(reply.ok && reply.snapshot);
    EXPECT_EQ(reply.snapshot->version, 2);
}

}  // namespace
}  // namespace tessary::engine::testing
