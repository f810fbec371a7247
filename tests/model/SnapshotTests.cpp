// The snapshot's derived list of items waiting on the user, the action lookup
// order, and the fixture replies end to end.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReplyEditing.h"
#include "model/Codec.h"

namespace tessary::model {
namespace {

using WaitingItem = DesktopSnapshot::WaitingItem;

// Builds a DesktopItem of kind "question" whose title is derived from its id, so "h1" gets "Title
// of h1". The title reads item.id because the id parameter has already been moved from. The agents
// below are built with it too.
DesktopItem humanWithStatus(std::string id, std::string status) {
    DesktopItem item;
    item.id = std::move(id);
    item.title = "Title of " + item.id;
    item.status = std::move(status);
    item.kind = "question";
    return item;
}

// When waiting is set, waitingOnYou returns it as it is, even when it is empty. Otherwise it lists
// each human whose status is not exactly "Note", so "note" and "Note " still count. Each listed
// item carries the repo's path and name.
TEST(Snapshot, WaitingOnYou) {
    const WaitingItem elsewhere{"w:1", "Review the parser", "/src/tide", "tide"};
    const struct {
        const char* name;
        std::vector<const char*> statuses;  // of humans h0, h1, ...
        std::optional<std::vector<WaitingItem>> waiting;
        std::vector<WaitingItem> expected;
    } cases[] = {
        {"waiting present but empty wins over humans",
         {"Needs you", "Review"},
         std::vector<WaitingItem>{},
         {}},
        {"waiting present is returned unchanged",
         {"Needs you"},
         std::vector<WaitingItem>{elsewhere},
         {elsewhere}},
        {"without waiting, humans that are not exactly Note",
         {"Note", "Needs you", "Note "},
         std::nullopt,
         {{"h1", "Title of h1", "/src/harbor", "harbor"},
          {"h2", "Title of h2", "/src/harbor", "harbor"}}},
        {"lower-case note still waits",
         {"note"},
         std::nullopt,
         {{"h0", "Title of h0", "/src/harbor", "harbor"}}},
        {"no humans, no waiting", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopSnapshot snapshot;
        // The repo's path and name are what derived items report, as in {"h1", "Title of h1",
        // "/src/harbor", "harbor"}.
        snapshot.repo = {"/src/harbor", "harbor", std::nullopt, std::nullopt};
        // Ids follow position, so the third status belongs to "h2".
        for (std::size_t i = 0; i < c.statuses.size(); ++i)
            snapshot.humans.push_back(humanWithStatus("h" + std::to_string(i), c.statuses[i]));
        // This is assigned after the humans are added, so the case tests which of the two
        // waitingOnYou prefers.
        snapshot.waiting = c.waiting;
        EXPECT_EQ(snapshot.waitingOnYou(), c.expected);
    }
}

// The source string goes into the field that findAction's caller reads as label. This lets a test
// tell which list a match came from.
DesktopAction action(std::string id, std::string source) {
    return {std::move(id), std::move(source), "k", {}, {}, {}, {}};
}

// Every list that holds actions, each holding the ids given for it; the
// label of an action names the list it came from.
DesktopSnapshot snapshotWithActionsEverywhere() {
    // Turns a list of ids into actions that all carry the same source label.
    const auto list = [](std::vector<std::string> ids, const std::string& source) {
        std::vector<DesktopAction> actions;
        for (auto& id : ids)
            actions.push_back(action(std::move(id), source));
        return actions;
    };
    DesktopSnapshot s;
    s.actions = list({"everywhere"}, "workspace");
    s.humans = {humanWithStatus("h0", "Needs you"), humanWithStatus("h1", "Needs you")};
    s.humans[0].actions = list({"everywhere", "fromHumans"}, "first human");
    s.humans[1].actions = list({"everywhere", "fromHumans", "secondHuman"}, "second human");
    s.agents = {humanWithStatus("g0", "Marching")};
    s.agents[0].actions = list({"everywhere", "fromHumans", "fromAgents"}, "agent");
    // Default entries stand in for a pattern and two connectors. Only the second connector gets
    // actions, so the search must pass over an empty list.
    s.patterns.resize(1);
    s.patterns[0].actions =
        list({"everywhere", "fromHumans", "fromAgents", "fromPatterns"}, "pattern");
    s.connectors.resize(2);
    s.connectors[1].actions = list(
        {"everywhere", "fromHumans", "fromAgents", "fromPatterns", "fromConnectors"}, "connector");
    // "fromConnectors" also appears among the wakes. "everywhere" is in every list, so only the
    // earliest holder may win.
    s.wakes = list({"everywhere", "fromConnectors", "wakeOnly"}, "wake");
    s.engines = std::vector<DesktopEngine>(1);
    s.engines->at(0).actions = list({"everywhere", "engineOnly"}, "engine");
    return s;
}

// Each id must come from the first list that holds it, in the order workspace, humans by index,
// agents, patterns, then connectors. For example, "fromHumans" is held by five lists but resolves
// to "first human". Ids held only by wakes or engines, unknown ids and the empty id all give
// nullptr.
TEST(Snapshot, FindActionLooksInOrderAndSkipsWakesAndEngines) {
    const auto snapshot = snapshotWithActionsEverywhere();
    const struct {
        const char* id;
        const char* from;  // empty: not found
    } cases[] = {
        {"everywhere", "workspace"},
        {"fromHumans", "first human"},
        {"secondHuman", "second human"},
        {"fromAgents", "agent"},
        {"fromPatterns", "pattern"},
        {"fromConnectors", "connector"},
        {"wakeOnly", ""},
        {"engineOnly", ""},
        {"nowhere", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const DesktopAction* found = snapshot.findAction(c.id);
        // An empty from string marks a lookup that must fail.
        if (!*c.from) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // This is ASSERT rather than EXPECT so that the label check never dereferences a null
        // result.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->label, c.from);
    }
}

// For each fixture, this checks the decoded list sizes, the derived waiting count and the
// all-projects flag. It then checks that encoding in either key order decodes back to an equal
// reply and re-encodes to the same text.
TEST(Snapshot, FixtureRepliesDecodeAndRoundTrip) {
    const struct {
        const char* fixture;
        std::size_t humans, agents, patterns, connectors, waitingOnYou;
        bool allProjects;
    } cases[] = {
        {"busy-workspace-reply.json", 3, 3, 2, 3, 2, false},
        {"all-projects-reply.json", 2, 2, 0, 0, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto reply = decodeResponseLine(testing::fixtureText(c.fixture));
        ASSERT_TRUE(reply.has_value()) << reply.error().describe();
        // The snapshot is dereferenced without a check; both fixtures are expected to carry one.
        const auto& snapshot = *reply->snapshot;
        EXPECT_EQ(snapshot.humans.size(), c.humans);
        EXPECT_EQ(snapshot.agents.size(), c.agents);
        EXPECT_EQ(snapshot.patterns.size(), c.patterns);
        EXPECT_EQ(snapshot.connectors.size(), c.connectors);
        EXPECT_EQ(snapshot.waitingOnYou().size(), c.waitingOnYou);
        EXPECT_EQ(snapshot.coversAllProjects(), c.allProjects);
        for (const auto order : {KeyOrder::declared, KeyOrder::sorted}) {
            const auto text = encodeRecord(*reply, order);
            ASSERT_TRUE(text.has_value()) << text.error().describe();
            const auto again = decodeResponseLine(*text);
            ASSERT_TRUE(again.has_value()) << again.error().describe();
            EXPECT_EQ(*again, *reply);
            // The re-encode must match byte for byte, not just decode equal, in each key order.
            EXPECT_EQ(encodeRecord(*again, order).value(), *text) << "encoding is stable";
        }
    }
}

// Spot-checks values nested several levels deep in the busy fixture, which an equality round trip
// alone would not pin to expected contents.
TEST(Snapshot, BusyFixtureKeepsItsDeepestMembers) {
    const auto reply =
        decodeResponseLine(testing::fixtureText("busy-workspace-reply.json")).value();
    const auto& snapshot = *reply.snapshot;
    const auto& gcloud = *snapshot.connectors.at(1).connection;
    EXPECT_EQ(gcloud.tools, 7);
    EXPECT_EQ(gcloud.googleCloud->impersonate,
              "tessary-reader@harbor-prod.iam.gserviceaccount.com");
    EXPECT_EQ(gcloud.googleCloudProjects->projects.at(1).name, "Harbor staging");
    // The repository is present but has no slug, and that absence must survive decoding.
    EXPECT_FALSE(gcloud.repository->slug.has_value());
    EXPECT_EQ(snapshot.connectors.at(0).connection->deviceCode, "WDJB-MJHT");
    EXPECT_EQ(snapshot.findAction("connector:github:token")->connectorAction, "token");
    const auto& ask = *snapshot.humans.at(0).ask;
    EXPECT_EQ(ask.recommend->picks, std::vector<std::string>{"Three attempts with backoff"});
    EXPECT_FALSE(ask.options.at(2).argument.has_value());
    const auto& general = snapshot.agents.at(0);
    EXPECT_TRUE(general.isGeneral());
    EXPECT_EQ(general.page->bytes, 18432.0);
    EXPECT_EQ(general.soldiers->size(), 2u);
    EXPECT_EQ(general.record->member("doctrine")->member("path")->json().as_string(),
              "/home/maya/src/harbor/.tessary/doctrines/checkout.md");
    // An explicit JSON null inside the board is kept as a member of kind null.
    EXPECT_EQ(snapshot.board->member("collapsed")->kind(), JSONValue::Kind::null);
    EXPECT_FALSE(snapshot.agents.at(1).page->updatedAt.has_value());
    // An absent marching value decodes to nullopt.
    EXPECT_EQ(snapshot.projects->at(1).marching, std::nullopt);
}

}  // namespace
}  // namespace tessary::model
