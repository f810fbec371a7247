/*
 * Tests PageChannel's sending of the newest state document to a page, one document at a time,
 * through FakePage, which hosts a channel over a real index file in a temporary folder. FakePage's
 * host callbacks count builds, record each delivered text, queue its completion and record failure
 * messages. offer changes the document and queues the current state; settle completes the oldest
 * delivery. A small step language drives the table test, whose cases pin down coalescing, reloads,
 * visibility and failure handling. The remaining tests check build counts, the delivery record,
 * JSON validation, logging, detach and destruction.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "TempFolder.h"
#include "model/Codec.h"
#include "web/PageChannel.h"

namespace tessary::web {
namespace {

using testing::TempFolder;

// A page that records what reaches it and settles deliveries when told.
class FakePage {
  public:
    // Writes a minimal index.html so the index URL names a real file. url starts equal to it, and
    // the channel is attached at once, so each test begins before the page has said ready.
    FakePage()
        : index(TempFolder::url(folder.write("Web/index.html", "<!doctype html>"))),
          url(index),
          channel(std::make_unique<PageChannel>(PageChannel::Host{
              [this]() -> Result<StateDocument> {
                  // Counted on every build so tests can see when building is skipped.
                  ++builds;
                  // A set buildError turns the build into a failure with exactly that text.
                  if (buildError)
                      return fail(*buildError);
                  // Wraps the current text with the snapshot location that snapshotIn reports, or
                  // with none when no locator is set.
                  return StateDocument::around(document,
                                               snapshotIn ? snapshotIn(document) : std::nullopt);
              },
              [this] { return url; },
              [this](const StateDocument& sent, PageChannel::Completion done) {
                  delivered.push_back(sent.whole());
                  // Completions wait in arrival order, which settle relies on by always taking the
                  // front.
                  inFlight.push_back(std::move(done));
              },
              [this](const std::string& message) { failures.push_back(message); },
          })) {
        channel->setIndexURL(index);
        channel->attach();
    }

    // Changes what the next build returns and asks the channel to queue it. Whether anything goes
    // out depends on readiness, visibility and what is already in flight.
    void offer(const std::string& next) {
        document = next;
        channel->queueCurrentState();
    }

    // Settles the oldest evaluation still waiting.
    void settle(Evaluation evaluation) {
        // Fails the test instead of calling a completion that does not exist; ASSERT returns from
        // this function only, so the test itself continues.
        ASSERT_FALSE(inFlight.empty()) << "no evaluation in flight";
        auto done = std::move(inFlight.front());
        inFlight.pop_front();
        done(evaluation);
    }

    // Declared first so the file exists before index and the channel are built. channel is
    // declared last, so it is destroyed first, before the state its callbacks read.
    TempFolder folder;
    std::string index;
    // The address the page reports. Steps change it to model leaving the index and coming back.
    std::optional<std::string> url;
    std::string document = R"({"d":"A"})";
    std::optional<std::string> buildError;
    int builds = 0;
    std::vector<std::string> delivered;
    std::deque<PageChannel::Completion> inFlight;
    std::vector<std::string> failures;
    // Optional. Given the full document, it says where a snapshot checked earlier sits inside it.
    std::function<std::optional<SnapshotPart>(const std::string&)> snapshotIn;
    std::unique_ptr<PageChannel> channel;
};

// Documents that differ only in d, so delivery order is easy to read.
const std::string A = R"({"d":"A"})";
const std::string B = R"({"d":"B"})";
const std::string C = R"({"d":"C"})";
// Outcomes a completion can report: accepted, refused, or failed with the page's error text.
const Evaluation accepted{Evaluation::Outcome::accepted, ""};
const Evaluation refused{Evaluation::Outcome::refused, ""};
const Evaluation thrown{Evaluation::Outcome::failed, "TypeError: boom"};
const char* const refusedText =
    "The interface did not accept workspace state. Reopen Tessary to retry.";

// One scripted event. document is used only by offer and evaluation only by settle; settle
// defaults to accepted.
struct Step {
    enum Kind { offer, ready, settle, reload, leavePage, returnToPage, hide, show } kind;
    std::string document = {};
    Evaluation evaluation = accepted;
};

Step offer(std::string document) {
    return {Step::offer, std::move(document)};
}
Step settle(Evaluation evaluation) {
    return {Step::settle, {}, evaluation};
}
const Step ready{Step::ready};
const Step reload{Step::reload};
const Step leavePage{Step::leavePage};
const Step returnToPage{Step::returnToPage};
const Step hide{Step::hide};
const Step show{Step::show};

// Each case gets a fresh page whose document starts as A, so a bare ready delivers A. For example,
// in A, B, C with A in flight, B waits as pending until C replaces it, so only C follows A's
// completion. Both the delivered list and the failures are compared in full.
TEST(PageChannel, DeliversNewestDocumentOneAtATime) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> delivered;
        std::vector<std::string> failures;
    };
    const Case cases[] = {
        {"nothing before ready", {offer(A), offer(B)}, {}, {}},
        {"first ready sends the current document even if offered before",
         {offer(A), ready},
         {A},
         {}},
        {"an equal document is not sent again", {ready, settle(accepted), offer(A)}, {A}, {}},
        {"A, B, C while A is in flight: C follows and B never goes",
         {ready, offer(B), offer(C), settle(accepted)},
         {A, C},
         {}},
        {"A, B, A while A is in flight: A goes once more",
         {ready, offer(B), offer(A), settle(accepted)},
         {A, A},
         {}},
        {"a second ready keeps the record, so nothing is resent",
         {ready, settle(accepted), ready},
         {A},
         {}},
        {"a second ready while sending leaves the pending document to the completion",
         {ready, offer(B), ready, settle(accepted)},
         {A, B},
         {}},
        {"reload in flight: the old completion is ignored and nothing goes before ready",
         {ready, reload, offer(B), settle(refused), offer(C)},
         {A},
         {}},
        {"reload then ready: the current document goes to the new page",
         {ready, reload, ready},
         {A, A},
         {}},
        {"another document is shown: the pending one waits for the page",
         {ready, settle(accepted), leavePage, offer(B), returnToPage, ready},
         {A, B},
         {}},
        {"a page without a receive function ends the channel",
         {ready, settle(refused), offer(B)},
         {A},
         {refusedText}},
        {"a throwing receive function ends the channel with its error",
         {ready, settle(thrown), offer(B)},
         {A},
         {"The interface could not update: TypeError: boom"}},
        {"ready after a failure starts again",
         {ready, settle(refused), offer(B), ready},
         {A, B},
         {refusedText}},
        {"nothing goes to a hidden page; showing it sends the newest document",
         {ready, settle(accepted), hide, offer(B), offer(C), show},
         {A, C},
         {}},
        {"a completion while hidden leaves the waiting document for the showing",
         {ready, offer(B), hide, settle(accepted), show},
         {A, B},
         {}},
        {"a page that says ready while hidden gets its document when shown",
         {hide, ready, show},
         {A},
         {}},
        {"showing an unchanged page sends nothing again",
         {ready, settle(accepted), hide, show},
         {A},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage page;
        for (const auto& step : c.steps) {
            switch (step.kind) {
                case Step::offer:
                    page.offer(step.document);
                    break;
                case Step::ready:
                    page.channel->pageReady();
                    break;
                case Step::settle:
                    page.settle(step.evaluation);
                    break;
                case Step::reload:
                    // A committed navigation models a reload. In the cases, the old page's
                    // completion is then ignored and nothing is sent until the next ready.
                    page.channel->navigationCommitted();
                    break;
                case Step::leavePage:
                    // Points the page at a different file, so the channel sees another document
                    // shown.
                    page.url = TempFolder::url(page.folder.path() / "other.html");
                    break;
                case Step::returnToPage:
                    // Returning adds only a fragment, and the cases expect the channel to treat
                    // that as the index page again.
                    page.url = page.index + "#settings";
                    break;
                case Step::hide:
                    page.channel->setShown(false);
                    break;
                case Step::show:
                    page.channel->setShown(true);
                    break;
            }
        }
        EXPECT_EQ(page.delivered, c.delivered);
        EXPECT_EQ(page.failures, c.failures);
    }
}

// Four offers while hidden leave the build count unchanged. Showing the page builds once and sends
// only the newest document, B.
TEST(PageChannel, BuildsNoDocumentWhileThePageIsHidden) {
    FakePage page;
    page.channel->pageReady();
    page.settle(accepted);
    page.channel->setShown(false);
    const int before = page.builds;
    for (const auto& next : {B, C, A, B})
        page.offer(next);
    EXPECT_EQ(page.builds, before);
    page.channel->setShown(true);
    EXPECT_EQ(page.builds, before + 1);
    EXPECT_EQ(page.delivered, (std::vector<std::string>{A, B}));
}

// latest is the newest offered text, pending is what waits behind the delivery in flight, and
// sending tells whether a completion is outstanding. Offering B and then A while A is in flight
// leaves A pending, because the newest text changed after A went out.
TEST(PageChannel, DeliveryRecordFollowsOffersAndCompletions) {
    FakePage page;
    page.channel->pageReady();
    page.offer(B);
    page.offer(A);
    EXPECT_EQ(page.channel->delivery().latest, A);
    EXPECT_EQ(page.channel->delivery().pending, A);
    EXPECT_TRUE(page.channel->delivery().sending);

    page.settle(accepted);
    EXPECT_EQ(page.channel->delivery().pending, std::nullopt);
    EXPECT_TRUE(page.channel->delivery().sending) << "the pending A went out";
    page.settle(accepted);
    EXPECT_FALSE(page.channel->delivery().sending);
}

// After navigationCommitted, the generation differs, the channel is not ready and the record is
// empty. The first page's completion is still at the front of inFlight, and settling it must leave
// sending set, so B waits.
TEST(PageChannel, StaleCompletionDoesNotClearTheNewPagesDelivery) {
    FakePage page;
    page.channel->pageReady();
    const auto firstGeneration = page.channel->pageGeneration();
    page.channel->navigationCommitted();
    EXPECT_NE(page.channel->pageGeneration(), firstGeneration);
    EXPECT_FALSE(page.channel->isReady());
    EXPECT_TRUE(page.channel->delivery().isEmpty());

    page.channel->pageReady();
    // One delivery per generation, both still waiting in inFlight.
    ASSERT_EQ(page.delivered.size(), 2u);
    page.offer(B);
    page.settle(accepted);  // the first page's completion
    EXPECT_TRUE(page.channel->delivery().sending);
    EXPECT_EQ(page.delivered.size(), 2u) << "B waits for the new page's own completion";
    page.settle(accepted);
    EXPECT_EQ(page.delivered.back(), B);
}

// A build error is shown as given and makes the channel not ready. A build that succeeds with text
// that is not JSON sends nothing, reports a fixed text and leaves nothing sending.
TEST(PageChannel, EncodingFailuresShowTheirTexts) {
    FakePage unencodable;
    unencodable.buildError = "The app could not prepare its workspace state.";
    unencodable.channel->pageReady();
    EXPECT_EQ(unencodable.failures,
              std::vector<std::string>{"The app could not prepare its workspace state."});
    EXPECT_FALSE(unencodable.channel->isReady());

    FakePage unparsable;
    unparsable.document = "{\"d\":";
    unparsable.channel->pageReady();
    EXPECT_TRUE(unparsable.delivered.empty());
    EXPECT_EQ(unparsable.failures,
              std::vector<std::string>{"The app could not prepare workspace state."});
    EXPECT_FALSE(unparsable.channel->delivery().sending);
}

// After pageEnded, only the ending message reaches failures. The in-flight completion that fails,
// a later offer and an explicit fail add nothing, and no second document is delivered.
TEST(PageChannel, NothingIsShownOverTheEndOfThePage) {
    const char* const ended =
        "The interface stopped. Reopen Tessary to reconnect to the workspace.";
    FakePage page;
    page.channel->pageReady();
    ASSERT_EQ(page.inFlight.size(), 1u);
    page.channel->pageEnded(ended);
    EXPECT_FALSE(page.channel->isReady());

    // The delivery that was in flight ends with an error; later documents
    // and failures find no page to show anything on.
    page.settle(thrown);
    page.offer(B);
    page.channel->fail("The app could not prepare its workspace state.");
    EXPECT_EQ(page.failures, std::vector<std::string>{ended});
    EXPECT_EQ(page.delivered.size(), 1u);
}

TEST(PageChannel, FailuresAreLoggedWithoutWhatThePageSaid) {
    // A script error may quote the document it choked on; the log names the
    // failure only.
    const std::string content = "the user's private note";
    struct Case {
        const char* name;
        Evaluation evaluation;
        std::string logged;
    };
    const Case cases[] = {
        {"threw",
         {Evaluation::Outcome::failed, "SyntaxError: unexpected " + content},
         "workspace page: delivering the state failed in the page's script"},
        {"refused", refused, "workspace page: the page refused the state document"},
    };
    // The capture starts before the page is built, so it sees warnings from both pageReady and
    // settle. It must hold the fixed warning, and no line may hold the note from the document or
    // from the error text.
    for (const auto& c : cases) {
        tessary::testing::LogCapture log;
        FakePage page;
        page.document = R"({"note":")" + content + R"("})";
        page.channel->pageReady();
        page.settle(c.evaluation);
        ASSERT_EQ(page.failures.size(), 1u) << c.name;
        EXPECT_TRUE(log.has(G_LOG_LEVEL_WARNING, c.logged)) << c.name << "\n" << log.text();
        EXPECT_FALSE(log.anyLineHolds(content)) << c.name << "\n" << log.text();
    }
}

TEST(PageChannel, SendsOnlyWholeJSONAsDeepAsAnEngineReplyMayGo) {
    // A snapshot's free-form members may nest as deep as the engine's reply
    // allows, and the document nests the snapshot as deep as the reply does.
    const auto nested = [](std::size_t depth) {
        // Nests depth - 1 empty arrays inside the outer object, so the text reaches exactly depth
        // levels; depth 3 gives {"d":[[]]}.
        return "{\"d\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    struct Case {
        std::string document;
        bool sent;
    };
    const Case cases[] = {
        {A, true},
        {nested(model::maxNestingDepth), true},
        {"{\"d\":1} {\"d\":2}", false},
        {"{\"d\":1} x", false},
        {"", false},
    };
    // Two values in a row, trailing text and empty text are each expected to deliver nothing and
    // report a failure.
    for (const auto& c : cases) {
        // Traces at most 40 characters, since the deepest document is long.
        SCOPED_TRACE(c.document.substr(0, 40));
        FakePage page;
        page.document = c.document;
        page.channel->pageReady();
        EXPECT_EQ(page.delivered.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(page.failures.empty(), c.sent);
    }
}

TEST(PageChannel, ADocumentAroundASnapshotCheckedBeforeIsStillCheckedWhole) {
    // The documents are {"d":D,"s":S}, and the host says where S lies.
    const auto checked = std::make_shared<const std::string>(R"({"items":[1,2]})");
    const auto broken = std::make_shared<const std::string>(R"({"items":[1,2})");
    struct Case {
        std::string d;
        std::shared_ptr<const std::string> snapshot;
        bool sent;
    };
    const Case cases[] = {
        {"2", checked, true},
        {"3 x", checked, false},  // the rest is read even when the snapshot is not
        {"4", broken, false},     // another snapshot is read in full
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d + " " + *c.snapshot);
        FakePage page;
        // Both lambdas read snapshot by reference, so reassigning it after the first delivery
        // changes what later documents embed.
        std::shared_ptr<const std::string> snapshot = checked;
        // Reports the shared snapshot string and the offset just past the last "s": key, which is
        // four characters long and is where make places the snapshot.
        page.snapshotIn = [&](const std::string& document) -> std::optional<SnapshotPart> {
            return SnapshotPart{snapshot, document.rfind(R"("s":)") + 4};
        };
        const auto make = [&](const std::string& d) {
            return R"({"d":)" + d + R"(,"s":)" + *snapshot + "}";
        };
        page.document = make("1");
        page.channel->pageReady();
        ASSERT_EQ(page.delivered.size(), 1u);
        page.settle(accepted);
        // The second document reuses the same checked string or embeds broken. Per the cases, text
        // around a reused snapshot is still parsed, and a different snapshot string is parsed in
        // full.
        snapshot = c.snapshot;
        page.offer(make(c.d));
        EXPECT_EQ(page.delivered.size(), c.sent ? 2u : 1u);
        EXPECT_EQ(page.failures.empty(), c.sent);
    }
}

// After detach the channel is not ready, its record is empty, and neither fail nor pageReady
// reaches the host. Resetting the pointer destroys the channel while one completion is still
// queued, and calling that completion must report no failure.
TEST(PageChannel, DetachedChannelShowsNothingAndCompletionsAfterDestructionAreIgnored) {
    FakePage page;
    page.channel->pageReady();
    page.channel->detach();
    EXPECT_FALSE(page.channel->isReady());
    EXPECT_TRUE(page.channel->delivery().isEmpty());
    page.channel->fail("late");
    page.channel->pageReady();
    EXPECT_TRUE(page.failures.empty());
    EXPECT_EQ(page.delivered.size(), 1u);

    page.channel.reset();
    page.settle(refused);  // must not touch the destroyed channel
    EXPECT_TRUE(page.failures.empty());
}

}  // namespace
}  // namespace tessary::web
