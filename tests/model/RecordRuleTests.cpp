// The coding rules applied to whole replies: each case changes the small valid
// reply in one place and says whether the line still decodes, and if it does,
// what the decoded records hold and what is written back.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <functional>
#include <string>
#include <vector>

#include "ReplyEditing.h"
#include "model/Codec.h"

namespace tessary::model {
namespace {

using testing::Edit;
using testing::edited;
using testing::find;
using testing::minimalReply;

using Check = std::function<void(const DesktopResponse& reply, const boost::json::value& written)>;

// Holds the edits for one change to the small reply. An empty error means the line must decode,
// and check may then add assertions.
struct RuleCase {
    const char* name;
    std::vector<Edit> edits;
    std::string error;  // the failure's description; empty when the line decodes
    // Runs only for lines that decode, after the round trip has passed. It gets the decoded reply
    // and the written text parsed back.
    Check check = nullptr;
};

// Dereferences the optional snapshot, so it is only for cases whose reply still carries one.
const DesktopSnapshot& snapshotOf(const DesktopResponse& reply) {
    return *reply.snapshot;
}

// Decodes the edited reply; on success also checks that what is written back
// decodes to the same records.
void runCase(const RuleCase& c) {
    SCOPED_TRACE(c.name);
    // Edits are applied to the parsed small reply and the result is serialized, so every case
    // starts from the same valid line. An edit with nullopt removes the member, as the "missing"
    // errors show.
    const std::string line = boost::json::serialize(edited(minimalReply(), c.edits));
    const auto decoded = decodeResponseLine(line);
    // A failing case ends here: only the description is compared and nothing is written.
    if (!c.error.empty()) {
        ASSERT_FALSE(decoded.has_value()) << "decoded, expected " << c.error;
        EXPECT_EQ(decoded.error().describe(), c.error);
        return;
    }
    ASSERT_TRUE(decoded.has_value()) << decoded.error().describe();
    // No order is given, so the written text uses the default order.
    const auto text = encodeRecord(*decoded);
    ASSERT_TRUE(text.has_value()) << text.error().describe();
    const auto again = decodeResponseLine(*text);
    ASSERT_TRUE(again.has_value()) << again.error().describe();
    // Every decodable case must survive writing and decoding again, so whatever the writer leaves
    // out must be something the decoder also leaves out.
    EXPECT_EQ(*again, *decoded);
    if (c.check)
        c.check(*decoded, boost::json::parse(*text));
}

void expectWrittenWithout(const boost::json::value& written, const char* pointer) {
    // find returns nullptr when no member sits at that pointer.
    EXPECT_EQ(find(written, pointer), nullptr) << pointer << " was written";
}

TEST(RecordRules, SnapshotMembers) {
    // Each case changes one thing. Cases with no check only assert the decode and the round trip.
    const RuleCase cases[] = {
        {"the small reply decodes",
         {},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             EXPECT_EQ(reply.id, "r-1");
             EXPECT_TRUE(reply.ok);
             // With no edits the small reply decodes as it is, so its values anchor the other
             // cases.
             EXPECT_EQ(snapshotOf(reply).humans.at(0).title, "Pick a retry policy");
         }},
        {"null reach is absent and not written",
         {{"snapshot/reach", "null"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // A null optional member decodes as absent and is then left out of the written text,
             // just as if it had been missing.
             EXPECT_FALSE(snapshotOf(reply).reach.has_value());
             expectWrittenWithout(written, "snapshot/reach");
         }},
        {"missing reach is absent and not written",
         {},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // No edits are made: the small reply has no reach member, so missing and null give
             // the same record.
             EXPECT_FALSE(snapshotOf(reply).reach.has_value());
             expectWrittenWithout(written, "snapshot/reach");
         }},
        {"notes missing", {{"snapshot/notes", std::nullopt}}, "snapshot.notes: missing"},
        {"notes null", {{"snapshot/notes", "null"}}, "snapshot.notes: expected an array"},
        {"a note that is not a string",
         {{"snapshot/notes", R"(["ok", 7])"}},
         "snapshot.notes[1]: expected a string"},
        {"wakes missing decodes absent",
         {},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // Unlike notes, which is required and reports null as the wrong type, wakes is
             // optional; the small reply has none, so it decodes as absent.
             EXPECT_FALSE(snapshotOf(reply).wakes.has_value());
             expectWrittenWithout(written, "snapshot/wakes");
         }},
        {"an empty wakes list stays present",
         {{"snapshot/wakes", "[]"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // An empty list is not the same as absent: it is kept and written back as an empty
             // array.
             ASSERT_TRUE(snapshotOf(reply).wakes.has_value());
             EXPECT_TRUE(snapshotOf(reply).wakes->empty());
             EXPECT_NE(find(written, "snapshot/wakes"), nullptr);
         }},
        {"a human item without title fails the whole reply",
         {{"snapshot/humans/0/title", std::nullopt}},
         "snapshot.humans[0].title: missing"},
        {"project open given as the number 1",
         {{"snapshot/projects/0/open", "1"}},
         "snapshot.projects[0].open: expected true or false"},
        {"project generals as text",
         {{"snapshot/projects/0/generals", "\"1\""}},
         "snapshot.projects[0].generals: expected an integer"},
        {"version as a fraction",
         {{"snapshot/version", "1.5"}},
         "snapshot.version: expected an integer"},
        {"version 2 decodes; refusing it is the store's business",
         {{"snapshot/version", "2"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // Version 2 decodes and its value is kept, whereas the case before fails on the type
             // of the version, not on its value.
             EXPECT_EQ(snapshotOf(reply).version, 2);
         }},
        {"unknown members at the top and inside repo are ignored and not written back",
         {{"snapshot/theme", R"("dark")"}, {"snapshot/repo/remote", R"("origin")"}, {"extra", "1"}},
         "",
         [](const DesktopResponse&, const boost::json::value& written) {
             // Unknown members are ignored when decoding, so nothing holds them and the writer
             // cannot put them back.
             expectWrittenWithout(written, "snapshot/theme");
             expectWrittenWithout(written, "snapshot/repo/remote");
             expectWrittenWithout(written, "extra");
         }},
        {"the snapshot is not an object", {{"snapshot", "[]"}}, "snapshot: expected an object"},
        {"waiting item without projectName",
         {{"snapshot/waiting", R"([{"id": "a", "title": "t", "projectRoot": "/r"}])"}},
         "snapshot.waiting[0].projectName: missing"},
        {"engine without checkedAt",
         {{"snapshot/engines",
           R"([{"id": "codex", "name": "Codex", "state": "ready", "detail": "",
                "configured": true, "actions": []}])"}},
         "snapshot.engines[0].checkedAt: missing"},
        {"setup with only title and detail",
         {{"snapshot/setup", R"({"title": "Connect GitHub", "detail": "Sign in first."})"}},
         "",
         [](const DesktopResponse&, const boost::json::value& written) {
             // The written setup has exactly the two given members, so no optional member is
             // filled in with a default.
             EXPECT_EQ(find(written, "snapshot/setup")->as_object().size(), 2u);
         }},
    };
    // A bad nested item fails the whole line instead of being dropped, as the missing human title
    // shows.
    for (const auto& c : cases)
        runCase(c);
}

TEST(RecordRules, ItemMembers) {
    const RuleCase cases[] = {
        {"insight without feed decodes and writes no feed",
         {{"snapshot/agents/0/insight/feed", std::nullopt}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // feed is optional inside insight, while thread, in the next case, is required.
             EXPECT_FALSE(snapshotOf(reply).agents.at(0).insight.feed.has_value());
             expectWrittenWithout(written, "snapshot/agents/0/insight/feed");
         }},
        {"insight without thread",
         {{"snapshot/agents/0/insight/thread", std::nullopt}},
         "snapshot.agents[0].insight.thread: missing"},
        {"item without insight",
         {{"snapshot/humans/0/insight", std::nullopt}},
         "snapshot.humans[0].insight: missing"},
        {"page bytes given as the integer 2048",
         {{"snapshot/agents/0/page/bytes", "2048"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // A JSON integer is accepted for this double member and stored as 2048.0.
             EXPECT_EQ(snapshotOf(reply).agents.at(0).page->bytes, 2048.0);
             const auto* bytes = find(written, "snapshot/agents/0/page/bytes");
             ASSERT_NE(bytes, nullptr);
             // to_number<double> accepts whichever number form the writer chose, integer or
             // double.
             EXPECT_EQ(bytes->to_number<double>(), 2048.0);
         }},
        {"page bytes as text",
         {{"snapshot/agents/0/page/bytes", "\"2048\""}},
         "snapshot.agents[0].page.bytes: expected a number"},
        {"option argument null is written back without argument",
         {{"snapshot/humans/0/ask/options/0/argument", "null"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // The null argument is left out of the written option, while its label is still
             // written.
             EXPECT_FALSE(snapshotOf(reply).humans.at(0).ask->options.at(0).argument.has_value());
             expectWrittenWithout(written, "snapshot/humans/0/ask/options/0/argument");
             EXPECT_NE(find(written, "snapshot/humans/0/ask/options/0/label"), nullptr);
         }},
        {"ask without options",
         {{"snapshot/humans/0/ask/options", std::nullopt}},
         "snapshot.humans[0].ask.options: missing"},
        {"recommend picks with a number",
         {{"snapshot/humans/0/ask/recommend/picks", R"(["Three", 3])"}},
         "snapshot.humans[0].ask.recommend.picks[1]: expected a string"},
        {"soldier with only id, mission and since",
         {{"snapshot/agents/0/soldiers/0/model", std::nullopt}},
         "",
         [](const DesktopResponse&, const boost::json::value& written) {
             // After model is removed, the written soldier has three members, so the writer adds
             // nothing that the record does not hold.
             EXPECT_EQ(find(written, "snapshot/agents/0/soldiers/0")->as_object().size(), 3u);
         }},
        {"soldier without since",
         {{"snapshot/agents/0/soldiers/0/since", std::nullopt}},
         "snapshot.agents[0].soldiers[0].since: missing"},
        {"record as an array decodes; doctrine lookup finds nothing",
         {{"snapshot/agents/0/record", R"([{"doctrine": {"path": "/x"}}])"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // record is free-form, so an array is accepted; member lookup on a non-object finds
             // nothing rather than failing.
             const auto& record = snapshotOf(reply).agents.at(0).record;
             ASSERT_TRUE(record.has_value());
             EXPECT_EQ(record->kind(), JSONValue::Kind::array);
             EXPECT_FALSE(record->member("doctrine").has_value());
         }},
        {"record doctrine path is reachable by member lookup",
         {},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // member returns an optional, so the lookups chain through it; the small reply's
             // record holds the doctrine path checked below.
             const auto path =
                 snapshotOf(reply).agents.at(0).record->member("doctrine")->member("path");
             ASSERT_TRUE(path.has_value());
             EXPECT_EQ(path->json().as_string(),
                       "/home/maya/src/harbor/.tessary/doctrines/checkout.md");
         }},
        {"a general spelled General is not a general",
         {{"snapshot/agents/0/kind", R"("General")"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // The kind check is case-sensitive: "General" does not make an item a general.
             EXPECT_FALSE(snapshotOf(reply).agents.at(0).isGeneral());
         }},
        {"an action whose requiresText is the text true",
         {{"snapshot/agents/0/actions/0/requiresText", R"("true")"}},
         "snapshot.agents[0].actions[0].requiresText: expected true or false"},
        {"detail value null is a required member missing its type",
         {{"snapshot/humans/0/details/0/value", "null"}},
         "snapshot.humans[0].details[0].value: expected a string"},
    };
    // The last two cases show that the text "true" is not a boolean, and that null for a required
    // string is reported as the wrong type.
    for (const auto& c : cases)
        runCase(c);
}

TEST(RecordRules, PatternAndConnectorMembers) {
    const RuleCase cases[] = {
        {"connector without connection decodes and writes none",
         {{"snapshot/connectors/0/connection", std::nullopt}},
         "",
         [](const DesktopResponse&, const boost::json::value& written) {
             // connection is optional on a connector, and its absence leaves no key in its place.
             expectWrittenWithout(written, "snapshot/connectors/0/connection");
         }},
        {"connection with only state and detail is written with exactly those",
         {{"snapshot/connectors/0/connection", R"({"state": "pending", "detail": "Waiting"})"}},
         "",
         [](const DesktopResponse&, const boost::json::value& written) {
             const auto& connection =
                 find(written, "snapshot/connectors/0/connection")->as_object();
             // The connection is written with exactly its two given members; the optional ones,
             // absent here, add no keys.
             EXPECT_EQ(connection.size(), 2u);
             EXPECT_EQ(connection.at("state"), "pending");
             EXPECT_EQ(connection.at("detail"), "Waiting");
         }},
        {"repository access without slug",
         {{"snapshot/connectors/0/connection/repository/slug", std::nullopt}},
         ""},
        {"repository access without state",
         {{"snapshot/connectors/0/connection/repository/state", std::nullopt}},
         "snapshot.connectors[0].connection.repository.state: missing"},
        {"tools 2.5",
         {{"snapshot/connectors/0/connection/tools", "2.5"}},
         "snapshot.connectors[0].connection.tools: expected an integer"},
        {"tools 3",
         {{"snapshot/connectors/0/connection/tools", "3"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // tools holds integers: 3 decodes as 3, while 2.5 in the case before is refused.
             EXPECT_EQ(snapshotOf(reply).connectors.at(0).connection->tools, 3);
         }},
        {"connector without missing",
         {{"snapshot/connectors/0/missing", std::nullopt}},
         "snapshot.connectors[0].missing: missing"},
        {"connector requires is read from the key requires",
         {{"snapshot/connectors/0/requires", R"(["gh", "git"])"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // requires is a C++20 keyword, so the field is named requires_, but the JSON key read
             // and written stays requires.
             EXPECT_EQ(snapshotOf(reply).connectors.at(0).requires_,
                       (std::vector<std::string>{"gh", "git"}));
             EXPECT_NE(find(written, "snapshot/connectors/0/requires"), nullptr);
         }},
        {"google cloud projects without projects",
         {{"snapshot/connectors/0/connection/googleCloudProjects",
           R"({"account": "maya@harbor.dev"})"}},
         "snapshot.connectors[0].connection.googleCloudProjects.projects: missing"},
        {"google cloud project without name",
         {{"snapshot/connectors/0/connection/googleCloudProjects",
           R"({"account": "a", "projects": [{"id": "harbor-prod"}]})"}},
         "snapshot.connectors[0].connection.googleCloudProjects.projects[0].name: missing"},
        {"pattern without psw",
         {{"snapshot/patterns/0/psw", std::nullopt}},
         "snapshot.patterns[0].psw: missing"},
        {"pattern ready as text",
         {{"snapshot/patterns/0/ready", R"("yes")"}},
         "snapshot.patterns[0].ready: expected true or false"},
        {"playbook boxes null is written back absent",
         {{"snapshot/patterns/0/playbook/boxes", "null"}},
         "",
         [](const DesktopResponse&, const boost::json::value& written) {
             // A null free-form playbook member decodes as absent and is left out when written,
             // unlike a null inside a free-form value.
             expectWrittenWithout(written, "snapshot/patterns/0/playbook/boxes");
         }},
        {"the token action is listed like any other",
         {},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // findAction returns a pointer, null when no action has that id; the token action is
             // found like any other.
             const auto* action = snapshotOf(reply).findAction("connector:github:token");
             ASSERT_NE(action, nullptr);
             EXPECT_EQ(action->connectorAction, "token");
         }},
    };
    for (const auto& c : cases)
        runCase(c);
}

TEST(RecordRules, PlaybookBoxesKeepAnyValue) {
    for (const char* boxes : {R"({"steps": [1, 2], "open": null})", R"([true, "two", 3.5])",
                              R"("one box")", "42", "false", "{}", "[]"}) {
        SCOPED_TRACE(boxes);
        // Each boxes value, of any JSON kind (object, array, string, number or boolean), must come
        // back unchanged in the written text.
        runCase({"boxes",
                 {{"snapshot/patterns/0/playbook/boxes", boxes}},
                 "",
                 [boxes](const DesktopResponse&, const boost::json::value& written) {
                     // The values are compared as parsed JSON, so spacing in the planted text does
                     // not matter.
                     EXPECT_EQ(*find(written, "snapshot/patterns/0/playbook/boxes"),
                               boost::json::parse(boxes));
                 }});
    }
}

TEST(RecordRules, WireRecords) {
    const RuleCase cases[] = {
        {"reply without id", {{"id", std::nullopt}}, "id: missing"},
        {"ok as text", {{"ok", R"("true")"}}, "ok: expected true or false"},
        {"a failed reply with its error",
         {{"ok", "false"},
          {"snapshot", std::nullopt},
          {"error", R"({"code": "not-found", "message": "No action with that id."})"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // A failed reply needs no snapshot. Its error decodes with the message, which the
             // next case shows is required.
             EXPECT_FALSE(reply.ok);
             ASSERT_TRUE(reply.error.has_value());
             EXPECT_EQ(reply.error->message, "No action with that id.");
         }},
        {"error without message", {{"error", R"({"code": "busy"})"}}, "error.message: missing"},
        {"an unchanged reply without snapshot",
         {{"snapshot", std::nullopt}, {"unchanged", "true"}, {"tag", R"("snap-1")"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value&) {
             // An unchanged reply carries only its tag and no snapshot.
             EXPECT_FALSE(reply.snapshot.has_value());
             EXPECT_EQ(reply.unchanged, true);
             EXPECT_EQ(reply.tag, "snap-1");
         }},
        {"result without message",
         {{"result", R"({"jobId": "job:1"})"}},
         "result.message: missing"},
        {"a hand-off whose environment sets and unsets",
         {{"result", R"({"message": "Opening a terminal.", "jobId": "job:7",
                        "handoff": {"executable": "/usr/bin/codex", "arguments": ["resume", "--last"],
                                    "cwd": "/home/maya/src/harbor",
                                    "environment": {"CODEX_HOME": "/home/maya/.codex", "OPENAI_API_KEY": null}}})"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // Inside the environment map, a null value is kept as a present key holding nothing
             // and is written back as null, unlike optional record members, which are left out.
             const auto& environment = *reply.result->handoff->environment;
             EXPECT_EQ(environment.at("CODEX_HOME"), "/home/maya/.codex");
             ASSERT_TRUE(environment.contains("OPENAI_API_KEY"));
             EXPECT_FALSE(environment.at("OPENAI_API_KEY").has_value());
             const auto* unset = find(written, "result/handoff/environment/OPENAI_API_KEY");
             ASSERT_NE(unset, nullptr);
             EXPECT_TRUE(unset->is_null());
         }},
        {"a hand-off without environment keeps it absent",
         {{"result",
           R"({"message": "m", "handoff": {"executable": "sh", "arguments": [], "cwd": "/"}})"}},
         "",
         [](const DesktopResponse& reply, const boost::json::value& written) {
             // A missing environment stays absent and is not written as an empty object.
             EXPECT_FALSE(reply.result->handoff->environment.has_value());
             expectWrittenWithout(written, "result/handoff/environment");
         }},
        {"an environment value that is a number",
         {{"result",
           R"({"message": "m", "handoff": {"executable": "sh", "arguments": [], "cwd": "/",
                                                      "environment": {"DEPTH": 3}}})"}},
         "result.handoff.environment.DEPTH: expected a string"},
        {"a hand-off argument that is a number",
         {{"result",
           R"({"message": "m", "handoff": {"executable": "sh", "arguments": ["-c", 1], "cwd": "/"}})"}},
         "result.handoff.arguments[1]: expected a string"},
        {"a hand-off environment that is a list",
         {{"result",
           R"({"message": "m", "handoff": {"executable": "sh", "arguments": [], "cwd": "/",
                                                      "environment": ["A=1"]}})"}},
         "result.handoff.environment: expected an object"},
    };
    // The last three cases check types inside the hand-off: environment values must be strings or
    // null, arguments must be strings, and environment itself must be an object.
    for (const auto& c : cases)
        runCase(c);
}

}  // namespace
}  // namespace tessary::model
