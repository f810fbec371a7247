// Actions with and without text, the busy guard, results, the job notice,
// hand-offs, wakes and the error sources.

#include <filesystem>
#include <functional>
#include <string_view>

#include "StoreHarness.h"
#include "store/StoreTexts.h"

namespace tessary::store::testing {
namespace {

// Builds an action from makeAction with both text flags set; std::nullopt leaves a flag unstated,
// so the cases can tell an unstated flag from an explicit false.
DesktopAction textAction(std::string id, std::optional<bool> requiring,
                         std::optional<bool> accepting) {
    DesktopAction action = makeAction(std::move(id));
    action.requiresText = requiring;
    action.acceptsText = accepting;
    return action;
}

// Adds helpers so each case can connect with a chosen list of workspace actions and then read back
// only the action requests the fake bridge recorded.
class ActionTest : public StoreTest {
  protected:
    // Connects with the given workspace actions offered.
    void connectOffering(std::vector<DesktopAction> actions) {
        auto snapshot = makeSnapshot("/work/repo");
        snapshot.actions = std::move(actions);
        connectWith(snapshot);
    }

    // The fields of every action request sent so far.
    std::vector<bridge::DesktopBridging::Fields> sentActions() const {
        std::vector<bridge::DesktopBridging::Fields> sent;
        // Keeps only requests whose method is "action", in the order they were sent, so snapshot
        // polls and other traffic never count toward the sizes and contents the tests compare.
        for (const auto& request : bridge->requests) {
            if (request.method == "action") {
                sent.push_back(request.fields);
            }
        }
        return sent;
    }
};

using Fields = bridge::DesktopBridging::Fields;

TEST_F(ActionTest, WithoutText) {
    // Each case names an action, the action requests expected afterwards, and whether a text
    // prompt should be left open; an empty sent list means no action request went out at all.
    struct Case {
        const char* name;
        DesktopAction action;
        std::vector<Fields> sent;
        bool prompts;
    };
    // The token case sets both requiresText and connectorAction, and the case expects it to be
    // neither sent nor prompted for when no text comes with the request.
    auto token = textAction("token", true, std::nullopt);
    token.connectorAction = "token";
    const std::vector<Case> cases = {
        {"a plain action runs", makeAction("plain"), {{{"actionId", "plain"}}}, false},
        {"an action accepting text runs without it",
         textAction("opt", false, true),
         {{{"actionId", "opt"}}},
         false},
        {"an action requiring text asks for it", textAction("req", true, std::nullopt), {}, true},
        {"a token action needs its text", token, {}, false},
    };
    for (const auto& c : cases) {
        // Dropping the store before reconnecting keeps one case's prompt or busy state from
        // leaking into the next.
        store.reset();
        connectOffering({c.action});
        // Text is left in the box before each request; the prompting case then expects the box to
        // be empty, so opening a prompt clears stale text rather than reusing it.
        store->setActionText("left over");
        store->requestAction(c.action, std::nullopt);
        settle();
        EXPECT_EQ(sentActions(), c.sent) << c.name;
        EXPECT_EQ(store->pendingAction().has_value(), c.prompts) << c.name;
        if (c.prompts) {
            EXPECT_EQ(store->pendingAction()->id, c.action.id) << c.name;
            EXPECT_EQ(store->actionText(), "") << c.name;
        }
    }
}

TEST_F(ActionTest, WithText) {
    const auto requiring = textAction("req", true, std::nullopt);
    const auto accepting = textAction("acc", std::nullopt, true);
    const auto neither = textAction("plain", false, false);
    const auto unlisted = textAction("gone", true, std::nullopt);
    struct Case {
        const char* name;
        DesktopAction action;
        std::string text;
        std::optional<std::string> sent;  // the "text" field, if anything is sent
    };
    // Trimming removes spaces, tabs and newlines at both ends. The size limit sits between 24000
    // and 24001 bytes. The NUL string is built with an explicit length of 3, since constructing it
    // from the literal alone would stop at the NUL.
    const std::vector<Case> cases = {
        {"trimmed before sending", requiring, "  fix the build \n", "fix the build"},
        {"accepting is enough", accepting, "hello", "hello"},
        {"ignored for an action taking no text", neither, "hello", std::nullopt},
        {"only spaces and newlines refused", requiring, " \n\t ", std::nullopt},
        {"24000 bytes pass", requiring, std::string(24000, 'x'), std::string(24000, 'x')},
        {"24001 bytes refused", requiring, std::string(24001, 'x'), std::nullopt},
        {"a NUL refused", requiring, std::string("a\0b", 3), std::nullopt},
        {"an action no longer offered", unlisted, "hello", std::nullopt},
    };
    for (const auto& c : cases) {
        store.reset();
        connectOffering({requiring, accepting, neither});
        store->requestAction(c.action, c.text);
        settle();
        const auto sent = sentActions();
        // When nothing is expected, no request goes out at all: the action is not sent without its
        // text. This also holds for the action that takes no text, which is dropped when text
        // comes with it.
        if (!c.sent) {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // A sent request carries exactly two fields, the id and the trimmed text.
        EXPECT_EQ(sent[0], (Fields{{"actionId", c.action.id}, {"text", *c.sent}})) << c.name;
    }
}

TEST_F(ActionTest, OneActionAtATime) {
    connectOffering({makeAction("a"), makeAction("b")});
    // Both pass the guard in the same turn; only the first runs.
    store->requestAction(makeAction("a"), std::nullopt);
    store->requestAction(makeAction("b"), std::nullopt);
    settle();
    ASSERT_EQ(sentActions().size(), 1u);
    EXPECT_TRUE(store->isBusy());

    // Busy: no refresh, no project request, no other action.
    scheduler.advance(3s);
    store->openProject("all");
    store->requestAction(makeAction("b"), std::nullopt);
    settle();
    EXPECT_EQ(bridge->waitingCount(), 1u);

    // Completing the running action clears the busy state, after which "b" is accepted and the
    // total rises to two.
    bridge->completeLatest("action", resultReply(makeResult("Done")));
    settle();
    EXPECT_FALSE(store->isBusy());
    store->requestAction(makeAction("b"), std::nullopt);
    settle();
    EXPECT_EQ(sentActions().size(), 2u);
}

TEST_F(ActionTest, AnActionAskedForBeforeAConnectIsNotSentToTheNewEngine) {
    connectOffering({makeAction("a")});
    // The request is queued and then a connect happens before settle, so the queued send must see
    // that the engine changed and drop the action.
    store->requestAction(makeAction("a"), std::nullopt);
    store->connect("/work/next");
    settle();
    EXPECT_TRUE(sentActions().empty());
}

TEST_F(ActionTest, NothingRunsWhileDisconnected) {
    // makeStore without connecting: the bridge records no request of any kind, not even a failed
    // action.
    makeStore();
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    EXPECT_TRUE(bridge->requests.empty());
}

TEST_F(ActionTest, SubmitRunsThePendingActionWithTrimmedText) {
    const auto requiring = textAction("req", true, std::nullopt);
    connectOffering({requiring});
    // With no text, the requiring action opens the prompt instead of running.
    store->requestAction(requiring, std::nullopt);

    // Whitespace-only text trims to nothing, so submitting keeps the prompt open and sends
    // nothing.
    store->setActionText("   ");
    store->submitAction();
    settle();
    EXPECT_TRUE(store->pendingAction());
    EXPECT_TRUE(sentActions().empty());

    store->setActionText("  ship it  ");
    store->submitAction();
    // The prompt closes synchronously on submit, before settle, while the box keeps the untrimmed
    // text; only the sent field is trimmed.
    EXPECT_FALSE(store->pendingAction());
    EXPECT_EQ(store->actionText(), "  ship it  ");
    settle();
    EXPECT_EQ(sentActions(), (std::vector<Fields>{{{"actionId", "req"}, {"text", "ship it"}}}));
}

TEST_F(ActionTest, SubmitWhileBusyDropsThePrompt) {
    const auto requiring = textAction("req", true, std::nullopt);
    connectOffering({requiring, makeAction("a")});
    // The first request only opens a prompt, so "a" still runs and makes the store busy; a submit
    // then finds the store busy and discards the prompt instead of queuing a second action.
    store->requestAction(requiring, std::nullopt);
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    store->setActionText("text");
    store->submitAction();
    settle();
    EXPECT_FALSE(store->pendingAction());
    EXPECT_EQ(sentActions().size(), 1u);
    EXPECT_EQ(sentActions()[0].at("actionId"), "a");
}

TEST_F(ActionTest, AStartingActionClearsErrorAndNotice) {
    connectOffering({makeAction("a")});
    // The store is seeded with an error from the read source and an old notice; starting an action
    // clears the error, its source and the notice together.
    store->setError("Old", ErrorSource::read);
    store->setNotice("Old news");
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->errorSource());
    EXPECT_FALSE(store->notice());
}

TEST_F(ActionTest, AFailedActionShowsItsTextAsAnActionError) {
    struct Case {
        const char* name;
        bridge::DesktopBridging::Reply reply;
        std::string expected;
    };
    // A result reply whose snapshot has version 2 is expected to produce the unsupported-protocol
    // text, so the action's result is not accepted with that snapshot.
    auto version2 = makeSnapshot("/work/repo");
    version2.version = 2;
    const std::vector<Case> cases = {
        {"engine error", failed("No such action."), "No such action."},
        {"time-out", Failure{bridge::BridgeError::timedOut()},
         "Tessary took too long to respond. Reconnect to try again."},
        {"unsupported snapshot", resultReply(makeResult("Started x"), version2),
         std::string(texts::unsupportedProtocol)},
    };
    // Each case is a different kind of failed reply. All of them leave the error source set to
    // action and the busy flag cleared.
    for (const auto& c : cases) {
        store.reset();
        connectOffering({makeAction("a")});
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        bridge->completeLatest("action", c.reply);
        settle();
        EXPECT_EQ(store->error(), c.expected) << c.name;
        EXPECT_EQ(store->errorSource(), ErrorSource::action) << c.name;
        EXPECT_FALSE(store->isBusy()) << c.name;
        // A refresh that fails later does not replace it.
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", failed("Read failed"));
        settle();
        EXPECT_EQ(store->error(), c.expected) << c.name;
    }
}

TEST_F(ActionTest, TheResultBecomesTheNoticeAndSelectsItsJob) {
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.actions = {makeAction("a")};
    snapshot.humans = {makeItem("h1")};
    connectWith(snapshot);
    // The human item h1 is selected first, so each case can tell whether the action's job id moved
    // the selection.
    store->setSelectedID("h1");

    struct Case {
        const char* name;
        std::optional<std::string> jobId;
        std::string selectedAfter;
    };
    const std::vector<Case> cases = {
        {"a listed job is selected", "general:ada", "general:ada"},
        {"an unknown job leaves the selection", "job-404", "h1"},
        {"no job leaves the selection", std::nullopt, "h1"},
    };
    for (const auto& c : cases) {
        // The selection is reset each round because the first case moves it to the job.
        store->setSelectedID("h1");
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        bridge->completeLatest("action", resultReply(makeResult("Started job", c.jobId)));
        settle();
        EXPECT_EQ(store->notice(), "Started job") << c.name;
        EXPECT_EQ(store->selectedID(), c.selectedAfter) << c.name;
    }
}

// followThenEnd drops the store, connects with a running job-1, runs an action whose result names
// job-1, and then delivers a poll in which job-1 has the given status and title.
class JobNoticeTest : public ActionTest {
  protected:
    // Runs an action whose result starts following `job`, then delivers a
    // snapshot in which the job has `status`.
    void followThenEnd(const std::string& message, const std::string& status,
                       const std::string& title = "Fix the build") {
        store.reset();
        auto snapshot = makeSnapshot("/work/repo");
        snapshot.actions = {makeAction("a")};
        snapshot.agents.push_back(makeItem("job-1", "task", "Running"));
        connectWith(snapshot);
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        bridge->completeLatest("action", resultReply(makeResult(message, "job-1")));
        settle();
        // Confirms the notice is the raw message before the poll lands, so the later comparison
        // isolates what the ended job did to it.
        ASSERT_EQ(store->notice(), message);

        snapshot.agents.back().status = status;
        snapshot.agents.back().title = title;
        scheduler.advance(3s);
        bridge->completeLatest("snapshot", snapshotReply(snapshot));
        settle();
    }
};

TEST_F(JobNoticeTest, AStartedNoticeTurnsIntoItsEnd) {
    struct Case {
        std::string message;
        std::string status;
        std::string expected;
    };
    // Only a notice that begins with "Started " (with the space), followed by a status of Finished
    // or Stopped, is rewritten to "<status>: <title>". A Running status or a "Queued" message
    // leaves the notice as it was.
    const std::vector<Case> cases = {
        {"Started Fix the build", "Finished", "Finished: Fix the build"},
        {"Started Fix the build", "Stopped", "Stopped: Fix the build"},
        {"Started Fix the build", "Running", "Started Fix the build"},
        {"Queued Fix the build", "Finished", "Queued Fix the build"},
        {"Started", "Finished", "Started"},  // no space: not a started notice
    };
    for (const auto& c : cases) {
        followThenEnd(c.message, c.status);
        EXPECT_EQ(store->notice(), c.expected) << c.message << " / " << c.status;
    }
}

// Concatenates a unit a given number of times; used to build very long inputs out of multi-byte
// characters.
std::string repeated(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t index = 0; index < times; ++index) {
        text += unit;
    }
    return text;
}

// The error and the notice carry the engine's texts; each is cut to a length
// the page draws at once, between whole characters, and the job notice cuts
// the title as the item's row does.
TEST_F(JobNoticeTest, TextsFromTheEngineAreCutAtWholeCharacters) {
    // The ellipsis is appended whenever a text is cut, and it counts toward the limit: 1999
    // characters plus the ellipsis make 2000.
    const std::string ellipsis = "\u2026";
    // One character each: a family joined by zero-width joiners, and a
    // letter with a combining accent.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string accented = "e\u0301";
    // Recreates the store, runs action "a" and delivers the given reply, so each case starts from
    // a fresh connection.
    const auto actionAnswered = [this](bridge::DesktopBridging::Reply reply) {
        store.reset();
        connectOffering({makeAction("a")});
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        bridge->completeLatest("action", std::move(reply));
        settle();
    };
    struct Case {
        const char* name;
        // Each case's setup is held as a function so that it runs inside the loop, one case at a
        // time, just before its result is read.
        std::function<std::optional<std::string>()> shown;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the engine's error",
         [&] {
             actionAnswered(failed(repeated(family, 1 << 16)));
             return store->error();
         },
         repeated(family, 1999) + ellipsis},
        {"an action's message",
         [&] {
             // 3 << 20 is 3145728 accented letters, about 9.4 MB, which is still cut to 1999 whole
             // letters; the combining accent is never split from its e.
             actionAnswered(resultReply(makeResult(repeated(accented, 3 << 20))));
             return store->notice();
         },
         repeated(accented, 1999) + ellipsis},
        {"a message within the limit",
         [&] {
             actionAnswered(resultReply(makeResult(repeated(family, 2000))));
             return store->notice();
         },
         repeated(family, 2000)},
        {"an ended job's title",
         [&] {
             // The title is cut to 199 characters plus the ellipsis after the "Finished: " prefix,
             // so it gets a shorter limit than the notice as a whole.
             followThenEnd("Started job", "Finished", repeated(family, 1 << 16));
             return store->notice();
         },
         "Finished: " + repeated(family, 199) + ellipsis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown(), c.expected) << c.name;
    }
}

TEST_F(JobNoticeTest, AnEndedJobIsNoLongerFollowed) {
    // The notice starts with "Queued", so it is not rewritten, but job-1 still ends and is no
    // longer followed.
    followThenEnd("Queued work", "Finished");
    // Once ended, a later notice that begins with "Started " is left alone.
    store->setNotice("Started something else");
    scheduler.advance(3s);
    // Copies the store's current snapshot, so the reply repeats the already-ended job; the notice
    // set just before it must survive unchanged.
    auto snapshot = *store->snapshot();
    bridge->completeLatest("snapshot", snapshotReply(snapshot));
    settle();
    EXPECT_EQ(store->notice(), "Started something else");
}

TEST_F(JobNoticeTest, ADismissedNoticeStaysDismissed) {
    store.reset();
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.actions = {makeAction("a")};
    snapshot.agents.push_back(makeItem("job-1", "task", "Running"));
    connectWith(snapshot);
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    bridge->completeLatest("action", resultReply(makeResult("Started x", "job-1")));
    settle();
    // The notice is dismissed while job-1 is still followed; when the job then finishes, no end
    // notice comes back.
    store->setNotice(std::nullopt);
    snapshot.agents.back().status = "Finished";
    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(snapshot));
    settle();
    EXPECT_FALSE(store->notice());
}

TEST_F(JobNoticeTest, AnActionReplyCarryingTheEndedJobEndsTheNoticeAtOnce) {
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.actions = {makeAction("a")};
    connectWith(snapshot);
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    auto after = snapshot;
    after.agents.push_back(makeItem("job-1", "task", "Finished"));
    // The action's own reply carries a snapshot in which job-1 has already finished, so the end
    // notice and the selection follow without waiting for a poll.
    bridge->completeLatest("action", resultReply(makeResult("Started job", "job-1"), after));
    settle();
    EXPECT_EQ(store->notice(), "Finished: Title of job-1");
    EXPECT_EQ(store->selectedID(), "job-1");
}

class HandoffTest : public ActionTest {
  protected:
    // Builds a result whose message is "Sign in", with a link and a handoff that names an absolute
    // program, one argument and a working folder, leaving the last handoff field unset.
    DesktopResult handoffResult() {
        DesktopResult result = makeResult("Sign in", std::nullopt, "https://example.com/done");
        result.handoff =
            DesktopResult::Handoff{"/usr/bin/login-tool", {"--fresh"}, "/work/repo", std::nullopt};
        return result;
    }
    using Op = platform::FakeDesktopServices::Operation;
    // Lists the kinds of desktop operations in the order the fake desktop recorded them.
    std::vector<Op> operations() const {
        std::vector<Op> ops;
        for (const auto& call : desktop.calls()) {
            ops.push_back(call.operation);
        }
        return ops;
    }
};

TEST_F(HandoffTest, TheTerminalOpensBeforeTheLink) {
    connectOffering({makeAction("a")});
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    bridge->completeLatest("action", resultReply(handoffResult()));
    settle();
    EXPECT_EQ(operations(), (std::vector<Op>{Op::openInTerminal, Op::openURI}));
    EXPECT_FALSE(store->error());
    // The script went into the test's own temporary folder.
    ASSERT_FALSE(desktop.calls().empty());
    // rfind with position 0 can match only at the very start, so comparing it with 0 checks that
    // the terminal's argument begins with the test's home path.
    EXPECT_EQ(desktop.calls()[0].argument.rfind(home->path().string(), 0), 0u);
}

TEST_F(HandoffTest, AFailedHandoffShowsItsErrorAndSkipsTheLink) {
    struct Case {
        const char* name;
        std::optional<std::string> terminalFailure;
        std::string executable;
    };
    const std::vector<Case> cases = {
        {"no terminal", "No terminal found", "/usr/bin/login-tool"},
        {"a relative program", std::nullopt, "login-tool"},
    };
    for (const auto& c : cases) {
        store.reset();
        // Resetting the fake desktop clears the calls and failures left by the previous case.
        desktop = {};
        if (c.terminalFailure) {
            desktop.failures[Op::openInTerminal] = *c.terminalFailure;
        }
        connectOffering({makeAction("a")});
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        auto result = handoffResult();
        // A relative program name is refused before any terminal opens, so it fails just as a
        // missing terminal does.
        result.handoff->executable = c.executable;
        bridge->completeLatest("action", resultReply(result));
        settle();
        EXPECT_TRUE(store->error()) << c.name;
        EXPECT_EQ(store->errorSource(), ErrorSource::action) << c.name;
        // The result's message still becomes the notice even though the handoff failed.
        EXPECT_EQ(store->notice(), "Sign in") << c.name;
        for (const auto& call : desktop.calls()) {
            EXPECT_NE(call.operation, Op::openURI) << c.name;
        }
        // Nothing of the script is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(home->path())) {
            // The check passes only if no entry in the home folder has a name beginning with
            // "tessary-login-", meaning a failed handoff removes its script.
            EXPECT_NE(entry.path().filename().string().rfind("tessary-login-", 0), 0u) << c.name;
        }
    }
}

TEST_F(HandoffTest, ATerminalThatFailsLaterShowsItsErrorForItsOwnEngineRunOnly) {
    struct Case {
        const char* name;
        bool switchFoldersFirst;
        bool shown;
    };
    const Case cases[] = {
        {"the same engine run", false, true},
        {"after a switch to another folder", true, false},
    };
    for (const auto& c : cases) {
        store.reset();
        desktop = {};
        connectOffering({makeAction("a")});
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        bridge->completeLatest("action", resultReply(handoffResult()));
        settle();
        ASSERT_FALSE(store->error()) << c.name;
        // The fake desktop keeps one callback per opened terminal; calling it later reports a
        // failure after the action reply has already settled.
        ASSERT_EQ(desktop.terminalFailures.size(), 1u) << c.name;
        // Connecting to another folder starts a new engine run, so a late failure from the old run
        // must not set an error.
        if (c.switchFoldersFirst) {
            store->connect("/work/other");
            settle();
        }

        desktop.terminalFailures.front()("The terminal ended with a failure.");
        if (!c.shown) {
            EXPECT_FALSE(store->error()) << c.name;
            continue;
        }
        ASSERT_TRUE(store->error()) << c.name;
        // The shown error combines a fixed phrase with the terminal's own failure text.
        EXPECT_NE(store->error()->find("could not open a terminal"), std::string::npos)
            << *store->error();
        EXPECT_NE(store->error()->find("The terminal ended with a failure."), std::string::npos)
            << *store->error();
        EXPECT_EQ(store->errorSource(), ErrorSource::action) << c.name;
        // The script never ran, so its folder is gone.
        for (const auto& entry : std::filesystem::directory_iterator(home->path())) {
            EXPECT_NE(entry.path().filename().string().rfind("tessary-login-", 0), 0u) << c.name;
        }
    }
}

TEST_F(ActionTest, WakesRunOncePerRefreshAndOnceEver) {
    auto snapshot = makeSnapshot("/work/repo");
    // Both wakes arrive in the first snapshot, but only one wake is sent per refresh.
    snapshot.wakes = std::vector<DesktopAction>{makeAction("w1"), makeAction("w2")};
    connectWith(snapshot);
    // The first refresh ran w1 and waits for it.
    ASSERT_EQ(sentActions().size(), 1u);
    EXPECT_EQ(sentActions()[0].at("actionId"), "w1");
    bridge->completeLatest("action", resultReply(makeResult("ok")));
    settle();

    scheduler.advance(3s);
    // Even an unchanged reply lets the next wake, w2, start.
    bridge->completeLatest("snapshot", unchangedReply());
    settle();
    ASSERT_EQ(sentActions().size(), 2u);
    EXPECT_EQ(sentActions()[1].at("actionId"), "w2");
    // A failed wake is not tried again either.
    bridge->completeLatest("action", failed("Could not wake."));
    settle();

    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(snapshot));
    settle();
    EXPECT_EQ(sentActions().size(), 2u);

    // Another folder offering the same ids does not run them again.
    auto other = makeSnapshot("/work/other");
    // Wake ids are remembered across connects: w2 already ran under the first folder, so only w3
    // is sent here.
    other.wakes = std::vector<DesktopAction>{makeAction("w2"), makeAction("w3")};
    store->connect("/work/other");
    settle();
    bridge->completeLatest("snapshot", snapshotReply(other));
    settle();
    ASSERT_EQ(sentActions().size(), 3u);
    EXPECT_EQ(sentActions()[2].at("actionId"), "w3");
}

TEST_F(ActionTest, AWakeRefusedWhileBusyIsNotRetried) {
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.actions = {makeAction("a")};
    connectWith(snapshot);
    // A poll is in flight when the user starts an action; the poll's reply
    // then brings a wake, which is refused because the action runs.
    scheduler.advance(3s);
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    snapshot.wakes = std::vector<DesktopAction>{makeAction("w1")};
    bridge->completeLatest("snapshot", snapshotReply(snapshot));
    settle();
    bridge->completeLatest("action", resultReply(makeResult("ok")));
    settle();
    ASSERT_EQ(sentActions().size(), 1u);

    scheduler.advance(3s);
    bridge->completeLatest("snapshot", snapshotReply(snapshot));
    settle();
    EXPECT_EQ(sentActions().size(), 1u);
}

TEST_F(ActionTest, AnActionReplyOfAnEarlierRunIsDropped) {
    connectOffering({makeAction("a")});
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    const std::size_t index = bridge->requests.size() - 1;
    // The completion is moved out of the fake request and the slot is nulled, so the harness
    // cannot deliver it; the test calls it itself after the connect.
    auto completion = std::move(bridge->requests[index].completion);
    bridge->requests[index].completion = nullptr;
    store->connect("/work/next");
    settle();
    // This late reply belongs to the earlier engine run and is dropped: no notice, no busy state
    // and no snapshot, even though it carries one.
    completion(resultReply(makeResult("Late"), makeSnapshot("/work/repo")));
    // Releases the taken callable once it has been used.
    completion = nullptr;
    settle();
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(store->isBusy());
    EXPECT_FALSE(store->snapshot());
}

TEST_F(ActionTest, DismissingTheErrorClearsItsSource) {
    connectOffering({makeAction("a")});
    store->setError("Broken", ErrorSource::action);
    // Clearing the error by passing nullopt also clears its source, so no source is left standing
    // without a message.
    store->setError(std::nullopt, ErrorSource::action);
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->errorSource());
}

}  // namespace
}  // namespace tessary::store::testing
