/*
 * Builds one large, fixed reply for the codec benchmarks and the encoded line they decode.
 * largeReply fills a snapshot with 50 items needing a person, 300 general items, 20 patterns and
 * 20 connectors, plus workspace actions, notes and a board. Every text comes from paragraph, which
 * draws on the fixed sentence list, so each call builds the same content. largeReplyLine encodes
 * that reply with encodeRecord and takes its value, so both functions describe the same data.
 */
#include "LargeSnapshot.h"

#include <boost/json/value.hpp>

#include "model/Codec.h"

namespace tessary::model::bench {

namespace {

// The sentences hold a quote, a newline, a tab and non-ASCII characters, so encoding and decoding
// pass through string escapes and multi-byte UTF-8 and not only plain ASCII.
constexpr const char* sentences[] = {
    "Reproduced the timeout with a throttled network; the provider answers after 31 s. ",
    "Added an idempotency key so that a retried attempt cannot charge twice. ",
    "The test \"retry after slow success\" now fails as expected before the fix.\n",
    "Checked services/payments/retry.ts and provider.ts for other callers. ",
    "Café orders in Zürich use a different acquirer — noted for the follow-up. ",
    "Build is green on branch checkout/idempotent-payments ✅. ",
    "Waiting for the review of #482 before merging.\t",
    "Measured p95 checkout latency: 2.4 s before, 2.1 s after. ",
};

// Picks sentence (seed * 7 + i * 3) mod 8 for each of the wanted sentences. For example, seed 2
// with three sentences takes indices 14 % 8 = 6, 17 % 8 = 1 and 20 % 8 = 4. The same seed and
// count always give the same text.
std::string paragraph(std::size_t seed, std::size_t sentencesWanted) {
    std::string text;
    for (std::size_t i = 0; i < sentencesWanted; ++i)
        text += sentences[(seed * 7 + i * 3) % std::size(sentences)];
    return text;
}

// The three parts use seeds i, i + 1 and i + 2, so they usually start from different sentences.
PSW psw(std::size_t i) {
    return {"Problem " + std::to_string(i) + ": " + paragraph(i, 2),
            "Solution " + std::to_string(i) + ": " + paragraph(i + 1, 2),
            "Watch " + std::to_string(i) + ": " + paragraph(i + 2, 1)};
}

// Ids take the form owner:action:i, so they stay distinct across owners. The fourth field
// alternates, true for even i, and the three optional fields stay empty.
std::vector<DesktopAction> actions(const std::string& owner, std::size_t count) {
    std::vector<DesktopAction> list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back({owner + ":action:" + std::to_string(i), "Action " + std::to_string(i),
                        "run", i % 2 == 0, std::nullopt, std::nullopt, std::nullopt});
    return list;
}

// The minute is 10 + i % 50, so it stays between 10 and 59 and always has two digits; i = 55 gives
// minute 15. Multiples of 3 are messages, and the body runs from 5 to 9 sentences.
Insight::Event event(const std::string& item, std::size_t i) {
    return {item + ":ev:" + std::to_string(i),
            "2025-03-14T09:" + std::to_string(10 + i % 50) + ":00Z",
            i % 3 == 0 ? "message" : "status",
            i % 2 == 0 ? std::optional<std::string>("general") : std::nullopt,
            paragraph(i, 5 + i % 5),
            i % 4 == 0 ? std::optional<std::string>("delivered") : std::nullopt,
            std::nullopt};
}

// A general item gets a page, one soldier and a free-form record. Any other item gets an ask with
// two choices, and its status is "Note" when i is a multiple of 5.
DesktopItem item(const std::string& id, std::size_t i, std::size_t events, bool general) {
    DesktopItem it;
    it.id = id;
    it.title = "Item " + std::to_string(i) + " — " + paragraph(i, 1);
    it.status = general ? "Marching" : (i % 5 == 0 ? "Note" : "Needs you");
    it.kind = general ? "general" : "question";
    it.state = "open";
    it.psw = psw(i);
    it.details = {{"Marching in", "services/payments"}, {"Started", "09:18"}};
    it.actions = actions(id, 3);
    it.insight.itemId = id;
    it.insight.activity = paragraph(i, 1);
    it.insight.updatedAt = "2025-03-14T09:25:11Z";
    for (std::size_t e = 0; e < events; ++e)
        it.insight.thread.push_back(event(id, e));
    if (general) {
        it.page = GeneralPage{"/home/maya/.tessary/generals/" + std::to_string(i) + "/page.html",
                              "2025-03-14T09:25:11Z", 18432.0 + static_cast<double>(i)};
        it.soldiers = std::vector<DesktopItem::Soldier>{
            {id + ":s1", paragraph(i, 1), "gpt-5-codex", "2025-03-14T09:01:12Z", "Tess", "working",
             "Running tests", "checkout/retry", "codex"}};
        // The record nests an object, an array, integers and a fraction, so free-form JSON values
        // go through the codec too.
        it.record = JSONValue(boost::json::value{
            {"doctrine",
             {{"path", "/home/maya/src/harbor/.tessary/doctrines/" + std::to_string(i) + ".md"}}},
            {"budget", {{"hours", 6}, {"spent", 1.4}}},
            {"labels", {"payments", "reliability"}}});
    } else {
        it.ask = DesktopItem::Ask{"choice",
                                  paragraph(i, 1),
                                  {{"One attempt", "retries=0"}, {"Three attempts", "retries=3"}},
                                  DesktopItem::Ask::Recommend{{"Three attempts"}, paragraph(i, 1)},
                                  "2025-03-14T17:00:00Z"};
    }
    return it;
}

}  // namespace

// Most of the size comes from the 300 general items with 20 events each, 6000 events in all,
// against 100 events for the 50 other items.
DesktopResponse largeReply() {
    DesktopSnapshot s;
    s.readAt = "2025-03-14T09:26:53Z";
    s.repo = {"/home/maya/src/harbor", "harbor", "maya-lind/harbor", "main"};
    for (std::size_t i = 0; i < 50; ++i)
        s.humans.push_back(item("human:" + std::to_string(i), i, 2, false));
    for (std::size_t i = 0; i < 300; ++i)
        s.agents.push_back(item("general:g" + std::to_string(i), i, 20, true));
    for (std::size_t i = 0; i < 20; ++i) {
        DesktopPattern p;
        p.id = "pattern:" + std::to_string(i);
        p.name = "Pattern " + std::to_string(i);
        p.description = paragraph(i, 2);
        p.ready = i % 2 == 0;
        p.psw = psw(i);
        p.actions = actions(p.id, 2);
        p.playbook = DesktopPattern::Playbook{paragraph(i, 6),
                                              "/p/" + p.id + ".md",
                                              true,
                                              {"general:g1"},
                                              std::vector<std::string>{"GitHub"},
                                              JSONValue(boost::json::value{{"steps", {1, 2, 3}}})};
        s.patterns.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < 20; ++i) {
        DesktopConnector c;
        c.id = "connector:" + std::to_string(i);
        c.name = "Connector " + std::to_string(i);
        c.summary = paragraph(i, 1);
        c.connected = i % 3 == 0;
        c.missing = {"authorization"};
        c.requires_ = {"gh"};
        c.actions = actions(c.id, 2);
        c.connection = DesktopConnector::Connection{
            "connected",
            paragraph(i, 1),
            "2025-03-14T09:20:00Z",
            7,
            "maya@harbor.dev",
            std::nullopt,
            DesktopConnector::Connection::GoogleCloudScope{"maya@harbor.dev", "harbor-prod",
                                                           std::nullopt},
            DesktopConnector::Connection::GoogleCloudProjects{
                "maya@harbor.dev",
                std::nullopt,
                {{"harbor-prod", "Harbor production"}, {"harbor-staging", "Harbor staging"}}},
            DesktopConnector::Connection::RepositoryAccess{"maya-lind/harbor", "ok", "Push allowed",
                                                           std::nullopt}};
        s.connectors.push_back(std::move(c));
    }
    s.actions = actions("workspace", 4);
    s.notes = {paragraph(1, 2), paragraph(2, 2)};
    // The board mixes an array with a null, so a null inside a free-form value is encoded and
    // decoded as well.
    s.board = JSONValue(
        boost::json::value{{"columns", {"Planned", "Marching", "Done"}}, {"collapsed", nullptr}});
    DesktopResponse reply;
    reply.id = "7d3f1c2a-5b8e-4f09-9a61-2c4d8e0b7f13";
    reply.ok = true;
    reply.tag = "snap-000184-a91f";
    reply.snapshot = std::move(s);
    return reply;
}

// Encodes with encodeRecord's default key order and unwraps the result with value(), so the
// benchmarks parse the same text that this reply encodes to.
std::string largeReplyLine() {
    return encodeRecord(largeReply()).value();
}

}  // namespace tessary::model::bench
