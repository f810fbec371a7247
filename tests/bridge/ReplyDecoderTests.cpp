#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "bridge/ReplyDecoder.h"
#include "model/Codec.h"

using tessary::bridge::ReplyDecoder;
using namespace std::chrono_literals;

namespace {

std::string busyReply() {
    std::ifstream file(std::string(TESSARY_FIXTURES_DIR) + "/busy-workspace-reply.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The busy reply with its id and a tag long enough to send it to the worker.
std::string longReply(const std::string& id) {
    auto value = boost::json::parse(busyReply()).as_object();
    value["id"] = id;
    value["tag"] = std::string(ReplyDecoder::workerThreshold, 't');
    return boost::json::serialize(value);
}

std::string shortReply(const std::string& id) {
    return R"({"id":")" + id + R"(","ok":true,"tag":"short"})";
}

// Runs the default main context until `done` holds or the time passes.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds time = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

// What the handler saw, in order: the id, or "unreadable".
struct Seen {
    std::vector<std::string> ids;
    std::vector<std::shared_ptr<const std::string>> texts;
    ReplyDecoder::Handler handler() {
        return [this](ReplyDecoder::Decoded decoded) {
            ids.push_back(decoded ? decoded->id : "unreadable");
            texts.push_back(decoded ? decoded->encodedSnapshot.text : nullptr);
        };
    }
};

}  // namespace

// Long lines are read on the worker, short ones at once when nothing waits
// before them: either way the handler sees every line in the order given.
TEST(ReplyDecoder, HandsOverEveryLineInTheOrderGiven) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"short only", {shortReply("1"), shortReply("2")}, {"1", "2"}},
        {"short lines behind a long one wait for it",
         {longReply("1"), shortReply("2"), shortReply("3")},
         {"1", "2", "3"}},
        {"long and short mixed",
         {shortReply("1"), longReply("2"), shortReply("3"), longReply("4"), shortReply("5")},
         {"1", "2", "3", "4", "5"}},
        {"a long line that is not a reply keeps its place",
         {longReply("1"), "[" + std::string(ReplyDecoder::workerThreshold, ' ') + "]",
          shortReply("3")},
         {"1", "unreadable", "3"}},
    };
    for (const auto& c : cases) {
        Seen seen;
        ReplyDecoder decoder(g_main_context_default(), seen.handler());
        for (const auto& line : c.lines)
            decoder.decode(line);
        EXPECT_TRUE(pumpUntil([&] { return seen.ids.size() == c.expected.size(); })) << c.name;
        EXPECT_EQ(seen.ids, c.expected) << c.name;
        EXPECT_EQ(decoder.waiting(), 0u) << c.name;
    }
}

// The worker also writes the snapshot as the page receives it; that text is
// exactly what the app's writer makes of the decoded snapshot.
TEST(ReplyDecoder, ALongReplyCarriesItsSnapshotWrittenAsThePageReceivesIt) {
    Seen seen;
    ReplyDecoder decoder(g_main_context_default(), seen.handler());
    decoder.decode(longReply("1"));
    decoder.decode(shortReply("2"));
    ASSERT_TRUE(pumpUntil([&] { return seen.ids.size() == 2; }));
    const auto reply = tessary::model::decodeResponseLine(longReply("1"));
    ASSERT_TRUE(reply && reply->snapshot);
    ASSERT_TRUE(seen.texts[0]);
    EXPECT_EQ(
        *seen.texts[0],
        tessary::model::encodeRecord(*reply->snapshot, tessary::model::KeyOrder::sorted).value());
    EXPECT_FALSE(seen.texts[1]) << "a reply without a snapshot has no text";
}

// Cleared lines never reach the handler, whether they were waiting, being
// read or read already; lines given after the clear do.
TEST(ReplyDecoder, ClearedLinesAreDroppedAndFinishHandsOverAtOnce) {
    Seen seen;
    ReplyDecoder decoder(g_main_context_default(), seen.handler());
    for (const char* id : {"1", "2", "3"})
        decoder.decode(longReply(id));
    decoder.clear();
    EXPECT_EQ(decoder.waiting(), 0u);
    decoder.decode(longReply("4"));
    decoder.decode(shortReply("5"));
    // finish() waits for the worker itself: nothing needs the main loop.
    decoder.finish();
    EXPECT_EQ(seen.ids, (std::vector<std::string>{"4", "5"}));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(seen.ids, (std::vector<std::string>{"4", "5"})) << "nothing cleared came late";
}

// A handler may end what owns the decoder; the lines read after that are
// never handed over, and nothing runs on a decoder that is gone.
TEST(ReplyDecoder, AHandlerThatDestroysTheDecoderStopsTheHandOver) {
    std::vector<std::string> ids;
    std::unique_ptr<ReplyDecoder> decoder;
    decoder = std::make_unique<ReplyDecoder>(
        g_main_context_default(), [&](ReplyDecoder::Decoded decoded) {
            ids.push_back(decoded ? decoded->id : "unreadable");
            decoder.reset();
        });
    for (const char* id : {"1", "2", "3"})
        decoder->decode(longReply(id));
    ASSERT_TRUE(pumpUntil([&] { return !decoder; }));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(ids, std::vector<std::string>{"1"});
}
