/*
 * Checks how the quit guard counts generals with a session attached, words its warning and decides
 * whether quitting may go ahead. Counting takes a snapshot pointer. Confirming also takes a
 * defaults store, where a stored turn-off key skips the question, and a callback that shows the
 * warning and returns the user's answer. The tests pin down when the question is asked at all and
 * when the turn-off key is written.
 */
#include <gtest/gtest.h>

#include "platform/MemoryDefaults.h"
#include "shell/QuitGuard.h"

namespace tessary::shell {
namespace {

using Answer = QuitGuard::Answer;

// The second detail's label decides whether an agent is marching; only kind "general" with the
// exact label "Marching in" counts.
model::DesktopItem agent(std::string kind, std::string label) {
    model::DesktopItem item;
    item.kind = std::move(kind);
    item.details = {{"Branch", "main"}, {std::move(label), "harbor"}};
    return item;
}

model::DesktopSnapshot::Project project(bool current, std::optional<bool> open,
                                        std::optional<std::int64_t> marching) {
    model::DesktopSnapshot::Project p;
    p.current = current;
    p.open = open;
    p.marching = marching;
    return p;
}

// Other projects add their marching count only when not current, explicitly open and with a count
// set, so 2 + 3 gives 5, while an all-projects scope counts only its own agents, 2 rather than 7.
TEST(QuitGuard, CountsMarchingGeneralsHereAndInOtherOpenProjects) {
    const auto marching = agent("general", "Marching in");
    struct Case {
        const char* name;
        std::vector<model::DesktopItem> agents;
        std::optional<std::string> scope;
        std::optional<std::vector<model::DesktopSnapshot::Project>> projects;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"one general marching here", {marching}, {}, {}, 1},
        {"a general not marching", {agent("general", "Resting in")}, {}, {}, 0},
        {"label compared exactly", {agent("general", "marching in")}, {}, {}, 0},
        {"a soldier marching is no general", {agent("soldier", "Marching in")}, {}, {}, 0},
        {"other open projects add their marching generals",
         {},
         {},
         {{project(false, true, 2), project(false, true, 3)}},
         5},
        {"current, closed and unflagged projects add nothing",
         {marching},
         {},
         {{project(true, true, 4), project(false, false, 4), project(false, {}, 4),
           project(false, true, {})}},
         1},
        {"the all-projects view counts its agents only",
         {marching, marching},
         "all",
         {{project(false, true, 2), project(false, true, 3)}},
         2},
    };
    for (const auto& c : cases) {
        model::DesktopSnapshot snapshot;
        snapshot.agents = c.agents;
        snapshot.scope = c.scope;
        snapshot.projects = c.projects;
        EXPECT_EQ(QuitGuard::attached(&snapshot), c.expected) << c.name;
    }
    EXPECT_EQ(QuitGuard::attached(nullptr), 0);
}

// Zero or a negative count gives no warning; the title switches between singular and plural while
// the detail text stays the same.
TEST(QuitGuard, WarningTitleFollowsTheCount) {
    const std::string detail =
        "While Tessary is closed, their sessions cannot reach the war room: pitches, questions "
        "and news wait until it is open again. A session waiting on Tessary looks for it for 30 "
        "minutes, then stops waiting; Resume brings it back.\n\nClosing the window instead keeps "
        "Tessary running.";
    EXPECT_EQ(QuitGuard::warning(0), std::nullopt);
    EXPECT_EQ(QuitGuard::warning(-1), std::nullopt);
    EXPECT_EQ(QuitGuard::warning(1),
              (QuitGuard::Warning{"1 general has a session attached to Tessary.", detail}));
    EXPECT_EQ(QuitGuard::warning(5),
              (QuitGuard::Warning{"5 generals have sessions attached to Tessary.", detail}));
}

TEST(QuitGuard, ConfirmAsksOnlyWhenNeededAndRemembersOnlyAQuit) {
    model::DesktopSnapshot busy;
    busy.agents = {agent("general", "Marching in")};
    const model::DesktopSnapshot idle;

    struct Case {
        const char* name;
        const model::DesktopSnapshot* snapshot;
        std::optional<bool> warningOff;
        Answer answer;
        bool mayQuit;
        bool asked;
        std::optional<bool> storedAfter;
    };
    const Answer quit{Answer::Choice::quit, Answer::Reminder::keepAsking};
    const Answer quitForGood{Answer::Choice::quit, Answer::Reminder::dontAskAgain};
    const Answer cancelForGood{Answer::Choice::cancel, Answer::Reminder::dontAskAgain};
    // The question is skipped when nothing is attached or the turn-off key holds true, but a
    // stored false still asks; the key is written true only by a quit with don't-ask-again, and a
    // cancel leaves it as it was.
    const Case cases[] = {
        {"no snapshot", nullptr, {}, cancelForGood, true, false, {}},
        {"nothing attached", &idle, {}, cancelForGood, true, false, {}},
        {"turned off", &busy, true, cancelForGood, true, false, true},
        {"turned off explicitly false still asks", &busy, false, quit, true, true, false},
        {"quit", &busy, {}, quit, true, true, {}},
        {"quit and don't ask again", &busy, {}, quitForGood, true, true, true},
        {"cancel ignores the check", &busy, {}, cancelForGood, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each case, so no stored key carries over between rows.
        platform::MemoryDefaults defaults;
        if (c.warningOff) {
            ASSERT_TRUE(defaults.setBoolean(QuitGuard::warningOffKey, *c.warningOff));
        }
        std::optional<QuitGuard::Warning> shown;
        const bool mayQuit = QuitGuard::confirm(c.snapshot, defaults, [&](const auto& warning) {
            shown = warning;
            return c.answer;
        });
        EXPECT_EQ(mayQuit, c.mayQuit);
        EXPECT_EQ(shown.has_value(), c.asked);
        if (shown) {
            EXPECT_EQ(shown->title, "1 general has a session attached to Tessary.");
        }
        // An empty expectation means the key was never written.
        EXPECT_EQ(defaults.boolean(QuitGuard::warningOffKey), c.storedAfter);
    }
}

// The first cancel with don't-ask-again asks and stores nothing; the quit after it stores the key;
// the third would cancel but is never asked, so it quits and the tally stays at 2.
TEST(QuitGuard, AfterQuitForGoodLaterQuitsNeverAsk) {
    model::DesktopSnapshot busy;
    busy.agents = {agent("general", "Marching in")};
    platform::MemoryDefaults defaults;
    int asked = 0;
    const auto ask = [&](Answer answer) {
        // The counter is captured by reference so every returned callback adds to the same tally.
        return [&asked, answer](const QuitGuard::Warning&) {
            ++asked;
            return answer;
        };
    };
    EXPECT_FALSE(QuitGuard::confirm(&busy, defaults,
                                    ask({Answer::Choice::cancel, Answer::Reminder::dontAskAgain})));
    EXPECT_TRUE(QuitGuard::confirm(&busy, defaults,
                                   ask({Answer::Choice::quit, Answer::Reminder::dontAskAgain})));
    EXPECT_TRUE(QuitGuard::confirm(&busy, defaults,
                                   ask({Answer::Choice::cancel, Answer::Reminder::keepAsking})));
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace tessary::shell
