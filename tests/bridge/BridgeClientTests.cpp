/*
 * Each test builds a BridgeHarness, scripts the fake engine it starts with commands such as read,
 * reply, write, sleep, waitfile, exit and hang, sends requests and then either pumps the event
 * loop or advances the harness's scheduler by hand before checking the calls. A reply in a script
 * names the request it answers as {id} or {idN}, matching the Nth request sent. Completions arrive
 * only on a later turn of the scheduler, and h.disconnects collects each engine-loss report, so
 * each test checks both what a call got and how many losses were reported.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <regex>

#include "bridge/BridgeTexts.h"
#include "tests/bridge/BridgeHarness.h"

using namespace std::chrono_literals;
using tessary::bridge::BridgeError;
using tessary::bridge::testing::BridgeHarness;
using tessary::bridge::testing::Call;
namespace texts = tessary::bridge::texts;

namespace {

// Wraps BridgeError's factory for a string_view so expected errors can be written inline and
// compared with EXPECT_EQ.
BridgeError unavailable(std::string_view text) {
    return BridgeError::unavailable(std::string(text));
}
// Same as unavailable, for the failed kind, which the tests use for refusals and for lost engines.
BridgeError failed(std::string_view text) {
    return BridgeError::failed(std::string(text));
}

using DesktopBridgingFields = tessary::bridge::DesktopBridging::Fields;

// at() and as_string() throw when the key is missing or the value is not a string, so such a
// request fails its test instead of comparing an empty text.
std::string member(const boost::json::object& object, std::string_view key) {
    return std::string(object.at(key).as_string());
}

}  // namespace

// How replies arrive on the pipe must not matter: each request gets the reply
// carrying its id.
TEST(BridgeClient, RepliesAreMatchedByIdHoweverTheyArrive) {
    // The four scripts send the same three replies in different ways: in order, out of order, cut
    // mid-value across writes with pauses between them, or all in one write with empty lines that
    // must be skipped.
    struct Case {
        const char* name;
        std::vector<std::string> script;
    };
    const std::vector<Case> cases = {
        {"one write each, in order",
         {"read", "read", "read", R"(reply {"id":"{id1}","ok":true,"tag":"one"})",
          R"(reply {"id":"{id2}","ok":true,"tag":"two"})",
          R"(reply {"id":"{id3}","ok":true,"tag":"three"})"}},
        {"out of order",
         {"read", "read", "read", R"(reply {"id":"{id3}","ok":true,"tag":"three"})",
          R"(reply {"id":"{id1}","ok":true,"tag":"one"})",
          R"(reply {"id":"{id2}","ok":true,"tag":"two"})"}},
        {"split across reads",
         {"read", "read", "read", R"(write {"id":"{id1}","o)", "sleep 30",
          R"(write k":true,"tag":"one"}\n{"id":"{id2}",)", "sleep 30",
          R"(write "ok":true,"tag":"two"})", "sleep 30",
          R"(write \n{"id":"{id3}","ok":true,"tag":"three"}\n)"}},
        {"all in one write, with empty lines",
         {"read", "read", "read",
          R"(write \n{"id":"{id2}","ok":true,"tag":"two"}\n\n{"id":"{id1}","ok":true,"tag":"one"}\n{"id":"{id3}","ok":true,"tag":"three"}\n)"}},
    };
    // A fresh harness and engine for each case, so no pending entry or half-read line carries from
    // one case to the next.
    for (const auto& c : cases) {
        BridgeHarness h;
        h.run(c.script);
        auto one = h.send();
        auto two = h.send();
        auto three = h.send();
        ASSERT_TRUE(h.pumpUntil([&] { return one->done() && two->done() && three->done(); }))
            << c.name;
        EXPECT_EQ(one->tag(), "one") << c.name;
        EXPECT_EQ(two->tag(), "two") << c.name;
        EXPECT_EQ(three->tag(), "three") << c.name;
        // A total of exactly 3 proves no call completed twice, and a pending count of zero proves
        // each entry was removed once answered.
        EXPECT_EQ(one->completions + two->completions + three->completions, 3) << c.name;
        EXPECT_EQ(h.bridge->pendingCount(), 0u) << c.name;
    }
}

TEST(BridgeClient, TheOkFlagDecidesTheOutcome) {
    struct Case {
        const char* reply;
        std::optional<BridgeError> error;  // nothing: completes with the reply
    };
    // ok decides alone: false with an error object gives its message, false with the error missing
    // or null gives requestNotCompleted, and true succeeds even though an error object is present.
    const Case cases[] = {
        {R"({"id":"{id}","ok":false,"error":{"code":"busy","message":"The engine is busy."}})",
         failed("The engine is busy.")},
        {R"({"id":"{id}","ok":false})", failed(texts::requestNotCompleted)},
        {R"({"id":"{id}","ok":false,"error":null})", failed(texts::requestNotCompleted)},
        {R"({"id":"{id}","ok":true,"error":{"code":"x","message":"ignored"},"tag":"t"})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        BridgeHarness h;
        h.run({"read", std::string("reply ") + c.reply});
        auto call = h.send();
        ASSERT_TRUE(h.pumpUntil([&] { return call->done(); })) << c.reply;
        EXPECT_EQ(call->error(), c.error) << c.reply;
        // The tag is checked only for the success case, where the reply carries "t".
        if (!c.error) {
            EXPECT_EQ(call->tag(), "t");
        }
    }
}

TEST(BridgeClient, TimesOutAfterSixtySecondsAndDropsLateOrUnknownReplies) {
    BridgeHarness h;
    // The engine takes both requests but replies only after the file "go" appears, so the reply to
    // an unknown id and the late reply to the first request arrive after the first has already
    // timed out.
    h.run({"read", "read", "waitfile " + h.path("go"), R"(reply {"id":"nobody-asked","ok":true})",
           R"(reply {"id":"{id1}","ok":true,"tag":"late"})",
           R"(reply {"id":"{id2}","ok":true,"tag":"second"})"});
    auto first = h.send();
    // Time moves only with the scheduler: 59,999 ms leaves the call waiting and 1 ms more reaches
    // the 60,000 ms time-out.
    h.scheduler.advance(59'999ms);
    EXPECT_FALSE(first->done());
    h.scheduler.advance(1ms);
    ASSERT_TRUE(first->done());
    EXPECT_EQ(first->error(), BridgeError::timedOut());
    EXPECT_EQ(first->error()->description(),
              "Tessary took too long to respond. Reconnect to try again.");

    // Only the second request's timer is still armed.
    auto second = h.send();
    // The first call's timer is gone once it fired, so only the second's is counted.
    EXPECT_EQ(h.scheduler.armedTimers(), 1u);
    h.touch("go");
    ASSERT_TRUE(h.pumpUntil([&] { return second->done(); }));
    EXPECT_EQ(second->tag(), "second");
    // The late reply did not complete the first call a second time and did not replace its
    // time-out error, and the unknown id reported no loss.
    EXPECT_EQ(first->completions, 1);
    EXPECT_EQ(first->error(), BridgeError::timedOut());
    EXPECT_EQ(h.scheduler.armedTimers(), 0u);
    EXPECT_TRUE(h.disconnects.empty());
}

TEST(BridgeClient, TheRequestLineIsCompactWithTheBridgesOwnIdAndMethod) {
    BridgeHarness h;
    // "record" makes the engine copy each request line it reads to the file "requests".
    h.run({"record " + h.path("requests"), "read", R"(reply {"id":"{id}","ok":true})"});
    // The caller's own "id" and "method" fields are overridden: the line must carry method
    // "action" and an id the bridge made.
    auto call = h.send("action", {{"id", "mine"},
                                  {"method", "theirs"},
                                  {"actionId", "run/tests"},
                                  {"text", "say \"hi\"\nand go"}});
    ASSERT_TRUE(h.pumpUntil([&] { return call->done(); }));
    ASSERT_TRUE(call->reply && *call->reply);

    const std::string recorded = h.read("requests");
    ASSERT_FALSE(recorded.empty());
    // Exactly one line feed: the one in "text" has to be escaped inside the JSON string, not
    // written raw.
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 1) << recorded;
    const std::string line = recorded.substr(0, recorded.size() - 1);
    // Compact: exactly what a compact serializer makes of the parsed line.
    EXPECT_EQ(boost::json::serialize(boost::json::parse(line)), line);
    const auto object = boost::json::parse(line).as_object();
    // Four members: the caller's "id" and "method" do not appear as additional members.
    EXPECT_EQ(object.size(), 4u);
    for (const auto& member : object) {
        EXPECT_TRUE(member.value().is_string()) << member.key();
    }
    EXPECT_EQ(member(object, "method"), "action");
    EXPECT_EQ(member(object, "actionId"), "run/tests");
    EXPECT_EQ(member(object, "text"), "say \"hi\"\nand go");
    const std::string id = member(object, "id");
    // The id has the hex shape 8-4-4-4-12, and the reply is matched to the call through that same
    // id.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")))
        << id;
    EXPECT_EQ((*call->reply)->id, id);
}

// A line that cannot be read as a reply names no request, so every request
// waiting at that moment fails; later lines are still read.
TEST(BridgeClient, AnUnreadableLineFailsEveryWaitingRequestAndReadingGoesOn) {
    // Not JSON, no ok member, ok that is not a boolean, and a top-level array instead of an
    // object.
    const std::vector<std::string> badLines = {
        "this is not json",
        R"({"id":"{id1}"})",
        R"({"id":"{id1}","ok":"yes"})",
        R"([1,2,3])",
    };
    for (const auto& bad : badLines) {
        BridgeHarness h;
        // After the bad line the engine reads one more request and answers it as the third one
        // sent.
        h.run({"read", "read", "reply " + bad, "read",
               R"(reply {"id":"{id3}","ok":true,"tag":"after"})"});
        auto first = h.send();
        auto second = h.send();
        ASSERT_TRUE(h.pumpUntil([&] { return first->done() && second->done(); })) << bad;
        EXPECT_EQ(first->error(), failed(texts::unreadableResponse)) << bad;
        EXPECT_EQ(second->error(), failed(texts::unreadableResponse)) << bad;

        auto third = h.send();
        ASSERT_TRUE(h.pumpUntil([&] { return third->done(); })) << bad;
        EXPECT_EQ(third->tag(), "after") << bad;
        // An unreadable line fails the waiting requests but is not reported as a lost engine.
        EXPECT_TRUE(h.disconnects.empty()) << bad;
    }
}

TEST(BridgeClient, AnEngineThatExitsFailsWaitingRequestsAndReportsOnce) {
    BridgeHarness h;
    // The engine exits right after its first reply, so that reply and the end of the pipe arrive
    // close together.
    h.run({"read", "read", R"(reply {"id":"{id1}","ok":true,"tag":"answered"})", "exit 3"});
    // The first reply is written just before the exit and must still count.
    auto answered = h.send();
    auto waiting = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return waiting->done() && !h.disconnects.empty(); }));
    const std::string text = "The Tessary engine disconnected (exit 3). Reconnect to continue.";
    EXPECT_EQ(answered->tag(), "answered");
    // The still-waiting request fails with the same words as the disconnect report, marked as
    // caused by losing the engine.
    EXPECT_EQ(waiting->error(), failed(text).becauseEngineLost());
    EXPECT_EQ(h.disconnects, std::vector<std::string>{text});

    // The bridge is now lost: requests fail at once, on a later turn.
    auto later = h.send();
    // Not completed synchronously: the notConnected failure arrives only once pending work runs.
    EXPECT_FALSE(later->done());
    h.scheduler.runPending();
    EXPECT_EQ(later->error(), unavailable(texts::notConnected));
    // A further 50 ms of pumping brings no second loss report.
    h.pumpFor(50ms);
    EXPECT_EQ(h.disconnects.size(), 1u);
}

// Long replies are read off the main thread. One just before the engine exits still answers its
// request instead of failing for the loss.
TEST(BridgeClient, LongRepliesKeepTheirOrderAndAnswerEvenWhenTheEngineExitsRightAfter) {
    BridgeHarness h;
    // 200,000-byte tags, so each of these replies is many times what one read of the pipe returns.
    const std::string padding(200'000, 'p');
    {
        std::ofstream(h.path("first"))
            << R"({"id":"{id1}","ok":true,"tag":")" << padding << R"("})";
        std::ofstream(h.path("third"))
            << R"({"id":"{id3}","ok":true,"tag":"third)" << padding << R"("})";
    }
    h.run({"read", "read", "read", "read", "replyfile " + h.path("first"),
           R"(reply {"id":"{id2}","ok":true,"tag":"second"})", "replyfile " + h.path("third"),
           "exit 3"});
    std::vector<std::shared_ptr<Call>> calls;
    for (int index = 0; index < 4; ++index)
        calls.push_back(h.send());
    // Waits for the fourth request to fail with the engine's exit; the three replies written
    // before the exit must all have landed, in order.
    ASSERT_TRUE(h.pumpUntil([&] { return calls[3]->done() && !h.disconnects.empty(); }));
    EXPECT_EQ(calls[0]->tag(), padding);
    EXPECT_EQ(calls[1]->tag(), "second");
    EXPECT_EQ(calls[2]->tag(), "third" + padding);
    EXPECT_EQ(calls[3]->error(),
              failed("The Tessary engine disconnected (exit 3). Reconnect to continue.")
                  .becauseEngineLost());
}

TEST(BridgeClient, AnEngineKilledByASignalReportsTheSignalNumber) {
    BridgeHarness h;
    // The engine writes its process id and then hangs until it is killed by SIGKILL.
    h.run({"pidfile " + h.path("pid"), "hang"});
    ASSERT_TRUE(h.pumpUntil([&] { return !h.read("pid").empty(); }));
    kill(std::stoi(h.read("pid")), SIGKILL);
    ASSERT_TRUE(h.pumpUntil([&] { return !h.disconnects.empty(); }));
    // A process killed by signal 9 is reported with that number in the same "exit N" wording as an
    // exit status.
    EXPECT_EQ(h.disconnects,
              std::vector<std::string>{
                  "The Tessary engine disconnected (exit 9). Reconnect to continue."});
}

TEST(BridgeClient, StopFailsWaitingRequestsWithoutReportingALoss) {
    BridgeHarness h;
    // The pause before the reply keeps the request waiting while stop() runs.
    h.run({"pidfile " + h.path("pid"), "read", "sleep 100", R"(reply {"id":"{id}","ok":true})",
           "hang"});
    auto call = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return !h.read("pid").empty(); }));
    const int pid = std::stoi(h.read("pid"));

    h.bridge->stop();
    // stop() does not complete the call inside the call to stop; the disconnected error is
    // delivered on the next scheduler turn.
    EXPECT_FALSE(call->done()) << "completions run on a later turn";
    h.scheduler.runPending();
    EXPECT_EQ(call->error(), unavailable(texts::disconnected));
    EXPECT_EQ(call->error()->description(), "Tessary disconnected.");

    // The old engine's end and anything it still had to say change nothing,
    // and it is reaped rather than left as a zombie.
    ASSERT_TRUE(h.pumpUntil([&] { return tessary::bridge::testing::processGone(pid); }));
    h.pumpFor(150ms);
    EXPECT_EQ(call->completions, 1);
    EXPECT_TRUE(h.disconnects.empty());
    EXPECT_EQ(h.scheduler.armedTimers(), 0u);

    // After stop() the bridge is no longer connected, so new requests fail as notConnected.
    auto after = h.send();
    h.scheduler.runPending();
    EXPECT_EQ(after->error(), unavailable(texts::notConnected));
}

TEST(BridgeClient, StartingAgainStopsTheRunningEngineFirst) {
    BridgeHarness h;
    const std::string second = h.path("second");
    std::filesystem::create_directory(second);
    // Two scripts: the old engine replies only after a pause, the new one in the folder "second"
    // replies at once.
    h.script({"pidfile " + h.path("old-pid"), "read", "sleep 100",
              R"(reply {"id":"{id}","ok":true,"tag":"old"})", "exit 3"});
    h.script(
        {"pidfile " + h.path("new-pid"), "read", R"(reply {"id":"{id}","ok":true,"tag":"new"})"},
        second);
    h.make();
    ASSERT_TRUE(h.bridge->start(h.repo));
    auto old = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return !h.read("old-pid").empty(); }));

    // Starting again while the old request waits fails that request as disconnected, not as a lost
    // engine.
    ASSERT_TRUE(h.bridge->start(second));
    auto fresh = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return old->done() && fresh->done(); }));
    EXPECT_EQ(old->error(), unavailable(texts::disconnected));
    EXPECT_EQ(fresh->tag(), "new");

    // The old engine ends (by our signal): neither that nor its output is
    // taken for the new engine's.
    ASSERT_TRUE(h.pumpUntil(
        [&] { return tessary::bridge::testing::processGone(std::stoi(h.read("old-pid"))); }));
    // The old engine's end, caused by the bridge's own signal, must not be reported as a loss of
    // the new engine.
    h.pumpFor(150ms);
    EXPECT_TRUE(h.disconnects.empty());
    EXPECT_EQ(old->completions, 1);
}

TEST(BridgeClient, OutputPastTheLimitEndsTheEngine) {
    BridgeHarness h;
    // 16,777,216 bytes of output with no line feed, one byte more than a line may hold.
    h.run({"pidfile " + h.path("pid"), "read", "flood 16777216", "hang"});
    auto call = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return call->done() && !h.disconnects.empty(); }));
    // The waiting call gets the disconnected error marked as caused by the lost engine, and the
    // loss is reported with the too-much-data text.
    EXPECT_EQ(call->error(), unavailable(texts::disconnected).becauseEngineLost());
    EXPECT_EQ(h.disconnects,
              std::vector<std::string>{"The engine returned more data than this app can "
                                       "display. Reconnect to continue."});
    // The engine was ended, and reaped.
    ASSERT_TRUE(h.pumpUntil(
        [&] { return tessary::bridge::testing::processGone(std::stoi(h.read("pid"))); }));
    // The engine ended by the bridge is reported once, not again when it is reaped.
    h.pumpFor(50ms);
    EXPECT_EQ(h.disconnects.size(), 1u);
}

TEST(BridgeClient, AReplyJustUnderTheLimitIsRead) {
    // A long line arriving in many reads is held until its line feed.
    BridgeHarness h;
    // 16,777,015 bytes of padding plus a wrapper under 200 bytes keeps the whole line below the
    // 16,777,216-byte limit that the flood test crosses.
    const std::string padding(16'777'215 - 200, 'p');
    { std::ofstream(h.path("big")) << R"({"id":"{id}","ok":true,"tag":")" << padding << R"("})"; }
    h.run({"read", "replyfile " + h.path("big")});
    auto call = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return call->done(); }));
    // On failure, the error's description is printed to say why the long line was refused.
    ASSERT_TRUE(call->reply && *call->reply) << call->error()->description();
    EXPECT_EQ(call->tag(), padding);
    EXPECT_TRUE(h.disconnects.empty());
}

// The engine writes 1,000,000 bytes to standard error before replying, far beyond what a pipe
// holds, so the reply comes only if standard error is drained.
TEST(BridgeClient, StandardErrorIsDrainedAndOnlyItsLastBytesKept) {
    BridgeHarness h;
    // Far more than a pipe holds: an engine that nobody drained would block here.
    h.run({"read", "stderrfill 1000000", "stderr <last words>",
           R"(reply {"id":"{id}","ok":true,"tag":"done"})"});
    auto call = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return call->done(); }));
    EXPECT_EQ(call->tag(), "done");
    ASSERT_TRUE(h.pumpUntil([&] {
        // Standard error is read apart from replies, so the tail may land a little after the
        // reply; waiting until it ends with the marker avoids a race.
        const auto& kept = h.bridge->recentErrorOutput();
        return kept.size() >= 12 && kept.ends_with("<last words>");
    }));
    const auto& kept = h.bridge->recentErrorOutput();
    // Only the last 8192 bytes are kept: 8180 'e' bytes followed by the 12-byte "<last words>".
    EXPECT_EQ(kept.size(), 8192u);
    EXPECT_EQ(kept, std::string(8192 - 12, 'e') + "<last words>");
}

// A pipe holds 64 KiB; larger lines written while the engine is not reading
// must neither block the app nor be interleaved or reordered.
TEST(BridgeClient, LargeRequestsWaitWholeAndInOrderWhileTheEngineDoesNotRead) {
    BridgeHarness h;
    // The engine reads nothing until "go" exists, then answers in reverse order.
    h.run({"record " + h.path("requests"), "waitfile " + h.path("go"), "read", "read", "read",
           R"(reply {"id":"{id3}","ok":true,"tag":"3"})",
           R"(reply {"id":"{id2}","ok":true,"tag":"2"})",
           R"(reply {"id":"{id1}","ok":true,"tag":"1"})"});
    // Each request is above the 64 KiB a pipe holds, so none fits in one write while the engine is
    // not reading.
    const std::vector<std::size_t> sizes{300'000, 70'000, 1'000'000};
    std::vector<std::shared_ptr<Call>> calls;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Each call carries its number and a text of its own letter, a, b or c, so reordering or
        // interleaving shows in the recorded lines.
        calls.push_back(h.send("action", {{"seq", std::to_string(i + 1)},
                                          {"text", std::string(sizes[i], char('a' + i))}}));
    }
    // Had a write blocked, this test would never get here: the engine reads
    // only once the file below exists.
    h.pumpFor(20ms);
    h.touch("go");
    ASSERT_TRUE(h.pumpUntil([&] {
        return std::all_of(calls.begin(), calls.end(), [](auto& c) { return c->done(); });
    }));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Replies came in reverse order, yet each call got its own tag.
        EXPECT_EQ(calls[i]->tag(), std::to_string(i + 1));
    }
    // Recorded lines must be whole, in send order, and no extra line may follow.
    std::istringstream recorded(h.read("requests"));
    std::string line;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_TRUE(std::getline(recorded, line));
        const auto object = boost::json::parse(line).as_object();
        EXPECT_EQ(member(object, "seq"), std::to_string(i + 1));
        EXPECT_EQ(member(object, "text"), std::string(sizes[i], char('a' + i)));
    }
    EXPECT_FALSE(std::getline(recorded, line));
}

// A failed write is the system's own error and fails only the request being
// written; it must not take the app down with SIGPIPE either.
TEST(BridgeClient, AWriteToAnEngineThatStoppedReadingFailsThatRequestOnly) {
    BridgeHarness h;
    // After one read the engine closes its standard input, then answers the first request and
    // stays alive until "go" appears.
    h.run({"read", "closestdin", R"(reply {"id":"{id1}","ok":true,"tag":"first"})",
           "waitfile " + h.path("go"), "exit 0"});
    auto first = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return first->done(); }));
    EXPECT_EQ(first->tag(), "first");

    auto refused = h.send();
    auto alsoRefused = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return refused->done() && alsoRefused->done(); }));
    ASSERT_TRUE(refused->error());
    // Writing to a pipe nobody reads fails with EPIPE; the call gets the system kind with the
    // system's own text for that error.
    EXPECT_EQ(refused->error()->kind(), BridgeError::Kind::system);
    EXPECT_EQ(refused->error()->description(), g_strerror(EPIPE));
    // The following request fails the same way, and neither leaves a timer armed or reports a loss
    // while the engine still runs.
    EXPECT_EQ(alsoRefused->error(), refused->error());
    EXPECT_EQ(h.scheduler.armedTimers(), 0u);
    EXPECT_TRUE(h.disconnects.empty());

    // Only the engine's exit, triggered by "go", is reported as a disconnect.
    h.touch("go");
    ASSERT_TRUE(h.pumpUntil([&] { return !h.disconnects.empty(); }));
    EXPECT_EQ(h.disconnects.front(),
              "The Tessary engine disconnected (exit 0). Reconnect to continue.");
}

// JSON text is UTF-8, and a folder path on Linux is any bytes. Text that is
// not UTF-8 must fail at once, with words that say why, instead of reaching
// the engine as a line it cannot read, which would wait for the time-out.
TEST(BridgeClient, TextThatIsNotUTF8NeverReachesTheEngine) {
    BridgeHarness h;
    h.run({"record " + h.path("requests"), "serve"});
    const std::string couldNotSend = "Tessary could not send this request: ";
    // Latin-1 é in a folder path, a two-byte sequence cut after its first byte, a UTF-8-encoded
    // surrogate, and a field name that is not UTF-8; "repo" gets folder wording, other fields are
    // named by key.
    const struct {
        const char* name;
        DesktopBridgingFields fields;
        std::string expected;
    } cases[] = {
        {"a folder in Latin-1",
         {{"repo", "/home/me/caf\xe9"}},
         couldNotSend +
             "the folder's path is not valid UTF-8. Rename the folder or choose another one."},
        {"a cut sequence",
         {{"text", "caf\xc3"}},
         couldNotSend + R"(its "text" value is not valid UTF-8.)"},
        {"an encoded surrogate",
         {{"actionId", "\xed\xa0\x80"}},
         couldNotSend + R"(its "actionId" value is not valid UTF-8.)"},
        {"a field name",
         {{"caf\xe9", "x"}},
         couldNotSend + "the name of one of its fields is not valid UTF-8."},
    };
    for (const auto& c : cases) {
        auto call = h.send("openProject", c.fields);
        // One scheduler turn completes the call: it fails at once without a time-out being armed.
        h.scheduler.runPending();
        EXPECT_EQ(call->error(), failed(c.expected)) << c.name;
        EXPECT_EQ(h.scheduler.armedTimers(), 0u) << c.name << ": nothing waits for a time-out";
    }
    // The same path correctly encoded as UTF-8 reaches the engine unchanged, and only this request
    // is recorded.
    auto valid = h.send("openProject", {{"repo", "/home/me/caf\xc3\xa9"}});
    ASSERT_TRUE(h.pumpUntil([&] { return valid->done(); }));
    ASSERT_TRUE(valid->reply && *valid->reply) << valid->error()->description();
    const auto recorded = h.read("requests");
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 1) << recorded;
    EXPECT_EQ(member(boost::json::parse(recorded).as_object(), "repo"), "/home/me/caf\xc3\xa9");

    // Nor is the engine started in such a folder: it could never name it.
    const std::string folder = h.path("caf\xe9");
    std::filesystem::create_directory(folder);
    h.script({"pidfile " + h.path("started"), "hang"}, folder);
    h.make();
    auto started = h.bridge->start(folder);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              unavailable("Could not start the Tessary engine: the folder's path is not valid "
                          "UTF-8. Rename the folder or choose another one."));
    h.pumpFor(100ms);
    EXPECT_FALSE(std::filesystem::exists(h.path("started")));
}

TEST(BridgeClient, RequestsBeforeAnyStartFailAsNotConnected) {
    BridgeHarness h;
    // make() builds the bridge without start(), so there is no engine to send to.
    h.make();
    auto call = h.send();
    EXPECT_FALSE(call->done());
    h.scheduler.runPending();
    EXPECT_EQ(call->error(), unavailable(texts::notConnected));
}

// Destroying the bridge ends and reaps the engine; the waiting call never completes and no loss is
// reported.
TEST(BridgeClient, DestroyingTheBridgeEndsTheEngineAndDropsCompletions) {
    BridgeHarness h;
    h.run({"pidfile " + h.path("pid"), "read", "hang"});
    auto call = h.send();
    ASSERT_TRUE(h.pumpUntil([&] { return !h.read("pid").empty(); }));
    const int pid = std::stoi(h.read("pid"));
    h.bridge.reset();
    h.scheduler.runPending();
    ASSERT_TRUE(h.pumpUntil([&] { return tessary::bridge::testing::processGone(pid); }));
    EXPECT_FALSE(call->done());
    EXPECT_TRUE(h.disconnects.empty());
}
