// Construction, start, connect, polling, refresh, apply, loss and restart.

#include <boost/json.hpp>

#include "LogCapture.h"
#include "StoreHarness.h"
#include "store/StoreTexts.h"

namespace tessary::store::testing {
namespace {

// Passed to bridge->lose as the loss text; the store shows it verbatim once it has given up
// restarting.
const std::string lostText = "The Tessary engine disconnected (exit 3). Reconnect to continue.";

// Each case stores raw JSON under the two keys and builds a new store, which reads them while it
// is constructed. In the first case "/b":"last week" drops only that entry, while in the second a
// number for "/b" empties every mark and a string for "human" empties every size. Arrays and
// strings where dictionaries belong give empty maps.
TEST_F(StoreTest, ConstructionKeepsOnlyWellShapedStoredValues) {
    struct Case {
        const char* name;
        const char* sizes;
        const char* marks;
        std::map<std::string, double> expectedSizes;
        std::map<std::string, std::string> expectedMarks;
    };
    const std::vector<Case> cases = {
        {"valid entries kept, invalid dropped",
         R"({"binary":0.3,"human":0.9,"other":0.5})",
         R"({"/a":"2024-01-01T00:00:00Z","/b":"last week"})",
         {{"binary", 0.3}},
         {{"/a", "2024-01-01T00:00:00Z"}}},
        {"one non-number ignores every size",
         R"({"binary":0.3,"human":"0.4"})",
         R"({"/a":"2024-01-01T00:00:00Z","/b":7})",
         {},
         {}},
        {"whole numbers are numbers", R"({"binary":0.5})", R"({})", {{"binary", 0.5}}, {}},
        {"not dictionaries", R"([0.3])", R"("2024-01-01T00:00:00Z")", {}, {}},
    };
    for (const auto& c : cases) {
        defaults.storeRaw("Tessary.workspaceSizes", boost::json::parse(c.sizes));
        defaults.storeRaw("Tessary.logsSeen", boost::json::parse(c.marks));
        makeStore();
        EXPECT_EQ(store->workspaceSizes(), c.expectedSizes) << c.name;
        EXPECT_EQ(store->logsSeen(), c.expectedMarks) << c.name;
    }
    // A store that does not remember reads neither.
    defaults.storeRaw("Tessary.workspaceSizes", boost::json::parse(R"({"binary":0.3})"));
    // The same stored sizes are ignored when the store is built with RememberRepository::no.
    makeStore({.remember = RememberRepository::no});
    EXPECT_TRUE(store->workspaceSizes().empty());
}

// The start folder comes from "--repo VALUE" first, then from the stored repository (read even
// when not remembering), then from the Tessary home taken from TESSARY_HOME. A "--repo" with
// nothing after it counts as no argument.
TEST_F(StoreTest, StartPicksTheFolderInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> stored;
        RememberRepository remember;
        std::string expected;  // "" for the Tessary home folder
    };
    const std::vector<Case> cases = {
        {"--repo first",
         {"app", "--repo", "/from/args"},
         "/stored",
         RememberRepository::yes,
         "/from/args"},
        {"then the stored folder", {"app"}, "/stored", RememberRepository::yes, "/stored"},
        {"stored is read even when not remembering",
         {"app"},
         "/stored",
         RememberRepository::no,
         "/stored"},
        {"--repo without a value",
         {"app", "--repo"},
         "/stored",
         RememberRepository::yes,
         "/stored"},
        {"then the Tessary home", {"app"}, std::nullopt, RememberRepository::yes, ""},
    };
    for (const auto& c : cases) {
        // Cleared each case, so a folder stored by an earlier case cannot leak into the next one.
        defaults = {};
        if (c.stored) {
            ASSERT_TRUE(defaults.setString("Tessary.repository", *c.stored));
        }
        makeStore({.remember = c.remember, .arguments = c.arguments});
        store->start();
        // Computed after makeStore, because each makeStore makes a new home folder; the home case
        // also expects that folder to exist once start has run.
        const std::string expected =
            c.expected.empty() ? (home->path() / "home").string() : c.expected;
        ASSERT_EQ(bridge->starts.size(), 1u) << c.name;
        EXPECT_EQ(bridge->starts[0], expected) << c.name;
        EXPECT_EQ(store->repository(), expected) << c.name;
        if (c.expected.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(expected)) << c.name;
        }

        // Only once: a second start keeps the folder.
        store->start();
        EXPECT_EQ(bridge->starts.size(), 1u) << c.name;
    }
}

TEST_F(StoreTest, ConnectResetsTheStateAndRemembersTheFolder) {
    connectWith();
    store->setSection(model::WorkspaceSection::patterns);
    store->setNotice("Done");
    store->setError("Broken", ErrorSource::action);
    store->setPendingAction(makeAction("a"));
    store->setActionText("typed");

    // The path is normalised before use: "/work/other/../next/" folds the ".." and drops the
    // trailing slash to become "/work/next", which is what the bridge, the repository and the
    // stored default all see.
    store->connect("/work/other/../next/");
    EXPECT_EQ(bridge->starts.back(), "/work/next");
    EXPECT_EQ(store->repository(), "/work/next");
    EXPECT_FALSE(store->snapshot());
    EXPECT_FALSE(store->sketchbook());
    EXPECT_FALSE(store->selectedID());
    EXPECT_EQ(store->section(), model::WorkspaceSection::work);
    EXPECT_TRUE(store->setupVisible());
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->errorSource());
    EXPECT_FALSE(store->pendingAction());
    EXPECT_EQ(store->actionText(), "");
    // Right after connect the store already counts as connected and loading, before its first
    // request has gone out.
    EXPECT_TRUE(store->isLoading());
    EXPECT_TRUE(store->isConnected());
    EXPECT_EQ(defaults.string("Tessary.repository"), "/work/next");

    // The first refresh is a task of its own, asking for a full snapshot.
    const auto before = bridge->count("snapshot");
    settle();
    ASSERT_EQ(bridge->count("snapshot"), before + 1);
    EXPECT_TRUE(bridge->last().fields.empty());
    bridge->completeLatest("snapshot", snapshotReply(makeSnapshot("/work/next")));
    settle();
    EXPECT_FALSE(store->isLoading());
}

TEST_F(StoreTest, ConnectWithoutRememberingWritesNothing) {
    makeStore({.remember = RememberRepository::no});
    store->connect("/work/repo");
    EXPECT_FALSE(defaults.string("Tessary.repository"));
}

TEST_F(StoreTest, AFailedStartShowsTheBridgeText) {
    makeStore();
    const std::string missing =
        "The Tessary engine is missing from this app. Rebuild the app bundle to include it.";
    bridge->startFailures.push_back(bridge::BridgeError::unavailable(missing));
    store->connect("/work/repo");
    settle();
    EXPECT_FALSE(store->isConnected());
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->error(), missing);
    EXPECT_EQ(store->errorSource(), ErrorSource::connection);
    EXPECT_EQ(bridge->count("snapshot"), 0u);
    EXPECT_FALSE(defaults.string("Tessary.repository"));
}

// The three-second wait is counted from the moment the previous reply was applied: at 2999 ms
// nothing has been sent, and at 3000 ms the poll goes out naming the held tag "t1".
TEST_F(StoreTest, PollsEveryThreeSecondsSendingTheHeldTag) {
    connectWith(makeSnapshot("/work/repo"), "t1");
    ASSERT_EQ(bridge->count("snapshot"), 1u);
    scheduler.advance(2999ms);
    EXPECT_EQ(bridge->count("snapshot"), 1u);
    scheduler.advance(1ms);
    ASSERT_EQ(bridge->count("snapshot"), 2u);
    EXPECT_EQ(bridge->last().fields, (bridge::DesktopBridging::Fields{{"known", "t1"}}));

    // While a reply is outstanding no second request goes out, and the wait
    // starts only once it has come.
    scheduler.advance(10s);
    EXPECT_EQ(bridge->count("snapshot"), 2u);
    bridge->completeLatest("snapshot", unchangedReply());
    settle();
    scheduler.advance(3s);
    EXPECT_EQ(bridge->count("snapshot"), 3u);
}

// A refresh that cannot run calls its completion at once without sending anything: first because
// nothing is connected, then because a poll is already in flight.
TEST_F(StoreTest, RefreshIsRefusedWhileBusyRefreshingOrDisconnected) {
    makeStore();
    int done = 0;
    store->refresh([&] { ++done; });
    EXPECT_EQ(done, 1);  // not connected: at once
    EXPECT_EQ(bridge->count("snapshot"), 0u);

    connectWith();
    scheduler.advance(3s);  // a poll is now in flight
    const auto sent = bridge->count("snapshot");
    store->refresh([&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(bridge->count("snapshot"), sent);
}

TEST_F(StoreTest, UnchangedKeepsTheSnapshotAndStillClearsAReadError) {
    auto snapshot = makeSnapshot("/work/repo");
    // A snapshot with wakes makes the store run each wake as an action after the first refresh; it
    // is answered here so that no action request stays outstanding.
    snapshot.wakes = std::vector<DesktopAction>{makeAction("wake-1")};
    connectWith(snapshot, "t1");
    // The first refresh ran the wake; finish it.
    bridge->completeLatest("action", resultReply(makeResult("Woke")));
    settle();

    scheduler.advance(3s);
    bridge->completeLatest("snapshot", failed("The engine could not complete this request."));
    settle();
    EXPECT_EQ(store->errorSource(), ErrorSource::read);

    // After a failed read, an unchanged reply keeps this held snapshot but clears the read error,
    // and the following poll still names "t1".
    const auto held = store->snapshot();
    scheduler.advance(3s);
    EXPECT_EQ(bridge->last().fields.at("known"), "t1");
    bridge->completeLatest("snapshot", unchangedReply());
    settle();
    EXPECT_EQ(store->snapshot(), held);
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->errorSource());
    scheduler.advance(3s);
    EXPECT_EQ(bridge->last().fields.at("known"), "t1");
}

// Each case builds a new store holding "t1", answers one poll with the given reply, and checks
// which tag the next poll sends; nullopt means that poll has no "known" field.
TEST_F(StoreTest, TheTagFollowsEachReplyThatCarriesASnapshot) {
    struct Case {
        const char* name;
        DesktopResponse reply;
        std::optional<std::string> nextKnown;
    };
    auto noSnapshot = unchangedReply();
    // With `unchanged` reset too, this reply carries neither a snapshot nor an unchanged mark.
    noSnapshot.unchanged.reset();
    auto version2 = makeSnapshot("/work/repo");
    version2.version = 2;
    const std::vector<Case> cases = {
        {"no snapshot keeps the tag", noSnapshot, "t1"},
        {"a snapshot without a tag clears it", snapshotReply(makeSnapshot("/work/repo")),
         std::nullopt},
        {"a new tag replaces it", snapshotReply(makeSnapshot("/work/repo"), "t2"), "t2"},
        {"a refused snapshot keeps the tag of the one held", snapshotReply(version2, "t9"), "t1"},
    };
    for (const auto& c : cases) {
        // Dropping the store first makes connectWith build a new store, bridge and home for each
        // case.
        store.reset();
        connectWith(makeSnapshot("/work/repo"), "t1");
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", c.reply);
        settle();
        scheduler.advance(3s);
        const auto& fields = bridge->last().fields;
        const auto known = fields.find("known");
        EXPECT_EQ(known == fields.end() ? std::nullopt : std::optional(known->second), c.nextKnown)
            << c.name;
    }
}

// A snapshot of version 2 is refused: the held snapshot stays, the unsupported-protocol text
// appears as a read error, and the next poll still goes out three seconds later.
TEST_F(StoreTest, VersionTwoIsRefusedAndPollingGoesOn) {
    connectWith();
    const auto held = store->snapshot();
    auto next = makeSnapshot("/work/repo", "renamed");
    next.version = 2;
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(next, "t2"));
    settle();
    EXPECT_EQ(store->snapshot(), held);
    EXPECT_EQ(store->error(), std::string(texts::unsupportedProtocol));
    EXPECT_EQ(store->errorSource(), ErrorSource::read);
    const auto sent = bridge->count("snapshot");
    scheduler.advance(3s);
    EXPECT_EQ(bridge->count("snapshot"), sent + 1);
}

// For either source, the error set by hand outlives both a failed poll and the successful
// unchanged one that follows, with its source unchanged.
TEST_F(StoreTest, AFailedRefreshNeverHidesAConnectionOrActionError) {
    for (const auto source : {ErrorSource::connection, ErrorSource::action}) {
        store.reset();
        connectWith();
        store->setError("Kept", source);
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", failed("Read failed"));
        settle();
        EXPECT_EQ(store->error(), "Kept");
        // A refresh that succeeds clears only a read error.
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", unchangedReply());
        settle();
        EXPECT_EQ(store->error(), "Kept");
        EXPECT_EQ(store->errorSource(), source);
    }
}

TEST_F(StoreTest, RepliesOfAnEarlierRunChangeNothing) {
    connectWith();
    scheduler.advance(3s);
    // The last request is the poll that advance(3s) just sent, still unanswered.
    const std::size_t stale = bridge->requests.size() - 1;
    // Keep the stale completion: the fake would otherwise fail it at the stop.
    auto completion = std::move(bridge->requests[stale].completion);
    bridge->requests[stale].completion = nullptr;

    store->connect("/work/next");
    settle();
    ASSERT_TRUE(store->isLoading());
    // The late reply from the earlier run is ignored: no snapshot appears, loading goes on, and
    // the repository stays "/work/next".
    completion(snapshotReply(makeSnapshot("/work/repo", "stale"), "old"));
    completion = nullptr;
    settle();
    EXPECT_FALSE(store->snapshot());
    EXPECT_TRUE(store->isLoading());
    EXPECT_EQ(store->repository(), "/work/next");

    // The new run's refresh was not blocked by the old one.
    bridge->completeLatest("snapshot", snapshotReply(makeSnapshot("/work/next", "next"), "n1"));
    settle();
    EXPECT_EQ(store->snapshot()->repo.name, "next");
    scheduler.advance(3s);
    EXPECT_EQ(bridge->last().fields.at("known"), "n1");
}

// Each snapshot's root becomes the repository ("/work/moved" replaces "/work/repo"), except an
// empty root, which leaves the previous repository in place.
TEST_F(StoreTest, TheRootOfEachSnapshotBecomesTheRepository) {
    connectWith(makeSnapshot("/work/repo"));
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(makeSnapshot("/work/moved")));
    settle();
    EXPECT_EQ(store->repository(), "/work/moved");
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(makeSnapshot("")));
    settle();
    EXPECT_EQ(store->repository(), "/work/moved");
}

TEST_F(StoreTest, SetupVisibilityFollowsTheRules) {
    // Replacing the general with a plain "worker" task makes the workspace incomplete; the
    // all-projects scope counts as complete even without a general.
    auto incomplete = makeSnapshot("/work/repo");
    incomplete.agents = {makeItem("worker")};
    const auto complete = makeSnapshot("/work/repo");
    auto allProjects = incomplete;
    allProjects.scope = "all";

    // userChoice, when set, is applied between the two snapshots; the test expects it to move the
    // section from settings back to work.
    struct Case {
        const char* name;
        DesktopSnapshot first;
        std::optional<bool> userChoice;  // setSetupVisibility after the first
        DesktopSnapshot second;
        bool visibleAfterFirst;
        bool visibleAfterSecond;
    };
    const std::vector<Case> cases = {
        {"landing on incomplete shows, completing hides", incomplete, std::nullopt, complete, true,
         false},
        {"landing on complete hides", complete, std::nullopt, complete, false, false},
        {"the all-projects view counts as complete", allProjects, std::nullopt, allProjects, false,
         false},
        {"opened on a complete workspace stays open", complete, true, complete, false, true},
        {"hidden by the user stays hidden", incomplete, false, incomplete, true, false},
        {"shown on incomplete, then complete: hidden", incomplete, true, complete, true, false},
    };
    for (const auto& c : cases) {
        store.reset();
        connectWith(c.first);
        EXPECT_EQ(store->setupVisible(), c.visibleAfterFirst) << c.name;
        if (c.userChoice) {
            store->setSection(model::WorkspaceSection::settings);
            store->setSetupVisibility(*c.userChoice, "/work/repo");
            EXPECT_EQ(store->section(), model::WorkspaceSection::work) << c.name;
        }
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", snapshotReply(c.second));
        settle();
        EXPECT_EQ(store->setupVisible(), c.visibleAfterSecond) << c.name;
    }
}

// setSetupVisibility is ignored before the first snapshot has arrived and when it names another
// repository; the section chosen by the user is left untouched as well.
TEST_F(StoreTest, SetSetupVisibilityNeedsTheCurrentRepositoryAndASnapshot) {
    makeStore();
    store->connect("/work/repo");
    store->setSetupVisibility(false, "/work/repo");  // no snapshot yet
    EXPECT_TRUE(store->setupVisible());

    settle();
    auto incomplete = makeSnapshot("/work/repo");
    incomplete.agents.clear();
    bridge->completeLatest("snapshot", snapshotReply(incomplete));
    settle();
    store->setSection(model::WorkspaceSection::patterns);
    store->setSetupVisibility(false, "/work/elsewhere");
    EXPECT_TRUE(store->setupVisible());
    EXPECT_EQ(store->section(), model::WorkspaceSection::patterns);
}

// The first selection is "general:ada". A chosen "h2" survives a snapshot that still has it; once
// both "h2" and the general are gone, the selection falls back to the remaining "h1".
TEST_F(StoreTest, SelectionFallsBackWhenTheItemGoes) {
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.humans = {makeItem("h1"), makeItem("h2")};
    connectWith(snapshot);
    EXPECT_EQ(store->selectedID(), "general:ada");
    store->setSelectedID("h2");

    auto next = snapshot;
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(next));
    settle();
    EXPECT_EQ(store->selectedID(), "h2");

    next.humans = {makeItem("h1")};
    next.agents.clear();
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(next));
    settle();
    EXPECT_EQ(store->selectedID(), "h1");
}

// One finished task in the snapshot gives a sketchbook with the single entry "first-run", which is
// also written to the defaults under the journal's key for "/work/repo".
TEST_F(StoreTest, TheSketchbookFollowsEachSnapshot) {
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.agents.push_back(makeItem("job", "task", "Finished"));
    connectWith(snapshot);
    ASSERT_TRUE(store->sketchbook());
    EXPECT_EQ(store->sketchbook()->repository, "/work/repo");
    ASSERT_EQ(store->sketchbook()->entries.size(), 1u);
    EXPECT_EQ(store->sketchbook()->entries[0].id, "first-run");
    EXPECT_TRUE(defaults.data(integrations::SketchbookJournal::storageKey("/work/repo")));
}

// Without remembering, the sketchbook still exists but nothing is written under its key in the
// defaults.
TEST_F(StoreTest, TheSketchbookStaysInMemoryWhenNotRemembering) {
    makeStore({.remember = RememberRepository::no});
    connectWith();
    EXPECT_TRUE(store->sketchbook());
    EXPECT_FALSE(defaults.data(integrations::SketchbookJournal::storageKey("/work/repo")));
}

// ---- Loss and restart ----

class RestartTest : public StoreTest {
  protected:
    // Loses the engine, then returns how long until the restart starts it.
    std::optional<std::chrono::milliseconds> loseAndMeasure() {
        // Counts the starts before the loss; the restart is expected to add exactly one, otherwise
        // the result is nullopt.
        const auto starts = bridge->starts.size();
        bridge->lose(lostText);
        settle();
        // Polling has stopped, so the only armed timer is the restart's.
        const auto wait = scheduler.nextTimerIn();
        if (!wait) {
            return std::nullopt;
        }
        scheduler.advance(*wait);
        if (bridge->starts.size() != starts + 1) {
            return std::nullopt;
        }
        return wait;
    }
};

// Twenty seconds between losses is never 120 seconds of running, so the delays climb through 1, 3,
// 10, 30 and 60 seconds. The sixth loss is not restarted: the bridge's text stays as a connection
// error and ten minutes bring no new start.
TEST_F(RestartTest, RestartsOnTheScheduleThenShowsTheBridgeText) {
    connectWith();
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 5; ++i) {
        scheduler.advance(20s);  // well within 120 seconds of the last start
        const auto wait = loseAndMeasure();
        ASSERT_TRUE(wait) << i;
        waits.push_back(*wait);
        EXPECT_TRUE(store->isConnected());
        EXPECT_FALSE(store->error()) << "a restart clears the connection error";
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 3s, 10s, 30s, 60s}));

    scheduler.advance(20s);
    bridge->lose(lostText);
    settle();
    EXPECT_FALSE(store->isConnected());
    EXPECT_EQ(store->error(), lostText);
    EXPECT_EQ(store->errorSource(), ErrorSource::connection);
    const auto starts = bridge->starts.size();
    scheduler.advance(10min);
    EXPECT_EQ(bridge->starts.size(), starts);
}

// Each of the five restarts is logged at message level with its number and delay, and the giving
// up after the fifth is logged as a warning.
TEST_F(RestartTest, EachRestartAndTheGivingUpAreLogged) {
    tessary::testing::LogCapture log;
    connectWith();
    for (const char* expected :
         {"restart 1 of 5 in 1 s", "restart 2 of 5 in 3 s", "restart 3 of 5 in 10 s",
          "restart 4 of 5 in 30 s", "restart 5 of 5 in 60 s"}) {
        scheduler.advance(20s);
        ASSERT_TRUE(loseAndMeasure()) << expected;
        EXPECT_TRUE(log.has(G_LOG_LEVEL_MESSAGE, std::string("engine lost; ") + expected))
            << log.text();
    }
    scheduler.advance(20s);
    bridge->lose(lostText);
    settle();
    EXPECT_TRUE(log.has(G_LOG_LEVEL_WARNING, "engine not restarted again after 5 attempts"))
        << log.text();
}

// While the restart is pending, the restarting text is shown as a connection error. The restart
// one second later reuses "/work/repo", keeps the snapshot and the selection, and its first
// request names no tag.
TEST_F(RestartTest, WhileWaitingTheRestartTextIsShown) {
    connectWith();
    store->setSelectedID("general:ada");
    bridge->lose(lostText);
    settle();
    EXPECT_FALSE(store->isConnected());
    EXPECT_EQ(store->error(), std::string(texts::engineRestarting));
    EXPECT_EQ(store->errorSource(), ErrorSource::connection);
    scheduler.advance(1s);
    // A restart keeps what the user sees and asks for a full snapshot.
    EXPECT_TRUE(store->snapshot());
    EXPECT_EQ(store->selectedID(), "general:ada");
    EXPECT_EQ(bridge->starts.back(), "/work/repo");
    settle();
    EXPECT_TRUE(bridge->last().fields.empty());
}

// Three short runs raise the delay to 10 seconds; running 200 seconds before the next loss brings
// it back to 1 second. After a 5-second run the delay is 3 seconds, and a run of exactly 120
// seconds resets it to 1 second, so the limit is inclusive.
TEST_F(RestartTest, AnEngineThatRanTwoMinutesGetsTheWholeScheduleAgain) {
    connectWith();
    for (int i = 0; i < 3; ++i) {
        scheduler.advance(5s);
        ASSERT_TRUE(loseAndMeasure());
    }
    scheduler.advance(200s);
    EXPECT_EQ(loseAndMeasure(), std::chrono::milliseconds(1s));

    // Exactly 120 seconds counts as long enough.
    scheduler.advance(5s);
    EXPECT_EQ(loseAndMeasure(), std::chrono::milliseconds(3s));
    scheduler.advance(120s);
    EXPECT_EQ(loseAndMeasure(), std::chrono::milliseconds(1s));
}

// After 300 seconds of running, eight failing starts are each retried one second later without the
// delay climbing, and the restarting text stays meanwhile; the ninth start succeeds, connects and
// clears the error.
TEST_F(RestartTest, FailingStartsLongAfterTheLastSuccessRetryEverySecond) {
    connectWith();
    scheduler.advance(300s);
    for (int i = 0; i < 8; ++i) {
        bridge->startFailures.push_back(bridge::BridgeError::unavailable("Could not start"));
    }
    bridge->lose(lostText);
    settle();
    for (int i = 0; i < 8; ++i) {
        const auto starts = bridge->starts.size();
        scheduler.advance(1s);
        ASSERT_EQ(bridge->starts.size(), starts + 1) << i;
        EXPECT_EQ(store->error(), std::string(texts::engineRestarting));
    }
    scheduler.advance(1s);
    EXPECT_TRUE(store->isConnected());
    EXPECT_FALSE(store->error());
}

// A connect while a restart is pending cancels it: two minutes bring no further start, and the
// last one stays the connect to "/work/next".
TEST_F(RestartTest, ConnectCancelsAPendingRestart) {
    connectWith();
    bridge->lose(lostText);
    settle();
    store->connect("/work/next");
    const auto starts = bridge->starts.size();
    scheduler.advance(2min);
    EXPECT_EQ(bridge->starts.size(), starts);
    EXPECT_EQ(bridge->starts.back(), "/work/next");
}

// After stop, the pending restart timer may still fire, but it starts nothing and the store stays
// disconnected.
TEST_F(RestartTest, AStaleRestartTimerDoesNothing) {
    connectWith();
    bridge->lose(lostText);
    settle();
    store->stop();
    const auto starts = bridge->starts.size();
    scheduler.advance(2min);
    EXPECT_EQ(bridge->starts.size(), starts);
    EXPECT_FALSE(store->isConnected());
}

// Stop stops the bridge once, leaves the store disconnected and sends no poll in the minute after.
TEST_F(StoreTest, StopEndsPollingAndTheEngine) {
    connectWith();
    const auto stops = bridge->stops;
    const auto sent = bridge->count("snapshot");
    store->stop();
    EXPECT_EQ(bridge->stops, stops + 1);
    EXPECT_FALSE(store->isConnected());
    scheduler.advance(1min);
    EXPECT_EQ(bridge->count("snapshot"), sent);
}

// Before any snapshot the title is the display name, or "Tessary" without one. After a snapshot it
// adds the repository name, or "All Projects" for the "all" scope, while the name "No folder"
// leaves the app name alone.
TEST_F(StoreTest, WindowTitleNamesTheAppAndTheWorkspace) {
    struct Case {
        std::optional<std::string> displayName;
        std::optional<std::string> scope;
        std::string repoName;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "web", "Tessary \u2014 web"},
        {std::string("Tessary Beta"), std::nullopt, "web", "Tessary Beta \u2014 web"},
        {std::string("Tessary Beta"), std::string("all"), "web",
         "Tessary Beta \u2014 All Projects"},
        {std::nullopt, std::nullopt, "No folder", "Tessary"},
    };
    for (const auto& c : cases) {
        store.reset();
        makeStore({.displayName = c.displayName});
        EXPECT_EQ(store->windowTitle(), c.displayName.value_or("Tessary"));
        auto snapshot = makeSnapshot("/work/repo", c.repoName);
        snapshot.scope = c.scope;
        connectWith(snapshot);
        EXPECT_EQ(store->windowTitle(), c.expected);
    }
}

}  // namespace
}  // namespace tessary::store::testing
