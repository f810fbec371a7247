/*
 * Runs GLibScheduler and UpdateCoalescer on a private GMainContext that the fixture iterates by
 * hand. The tests check that posted work never runs at once but later in posting order, that a
 * timer runs once no sooner than its delay, that cancelling or dropping a handle stops its timer
 * and removes its source, that a timer may destroy its own handle while running, and that many
 * notifications coalesce into one update.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/GLibScheduler.h"
#include "core/UpdateCoalescer.h"

using namespace std::chrono_literals;
using tessary::core::GLibScheduler;
using tessary::core::TimerHandle;

namespace {

// A private main context per test, so nothing leaks between tests.
class GLibSchedulerTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so context_ exists before scheduler_ is given it.
    GLibSchedulerTest() : context_(g_main_context_new()), scheduler_(context_) {}
    ~GLibSchedulerTest() override {
        // Let removed or finished sources be freed before the context goes.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_unref(context_);
    }

    // Iterates the context until `done` holds. The deadline only keeps a
    // broken test from hanging; it is never what a test checks.
    bool iterateUntil(const std::function<bool()>& done) {
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(context_, FALSE);
            // The short sleep keeps the non-blocking iteration from spinning the processor while
            // timers are due.
            g_usleep(500);
        }
        return done();
    }

    // Runs the context for a short while, long enough for short timers.
    void iterateFor(std::chrono::milliseconds span) {
        const gint64 end = g_get_monotonic_time() + span.count() * 1000;
        while (g_get_monotonic_time() < end) {
            g_main_context_iteration(context_, FALSE);
            g_usleep(500);
        }
    }

    GMainContext* context_;
    GLibScheduler scheduler_;
};

}  // namespace

TEST_F(GLibSchedulerTest, PostRunsOnALaterTurnInOrder) {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        scheduler_.post([&order, i] { order.push_back(i); });
    }
    // Nothing runs inside post itself; the work waits for a turn of the context.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(iterateUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(GLibSchedulerTest, ATimerRunsOnceAfterItsDelay) {
    int runs = 0;
    const auto armed = scheduler_.now();
    std::chrono::steady_clock::time_point ranAt;
    auto timer = scheduler_.schedule(20ms, [&] {
        ++runs;
        ranAt = scheduler_.now();
    });
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(iterateUntil([&] { return runs == 1; }));
    // The delay is measured with the scheduler's own clock, and the timer may fire late but never
    // early.
    EXPECT_GE(ranAt - armed, 20ms);
    EXPECT_FALSE(timer.isActive());
    // Running 40ms past the first firing shows the timer does not repeat.
    iterateFor(40ms);
    EXPECT_EQ(runs, 1);
}

TEST_F(GLibSchedulerTest, CancelledOrDroppedTimersNeverRunAndLeaveTheLoop) {
    bool cancelledRan = false;
    bool droppedRan = false;
    bool keptRan = false;
    auto cancelled = scheduler_.schedule(10ms, [&] { cancelledRan = true; });
    std::optional<TimerHandle> dropped = scheduler_.schedule(10ms, [&] { droppedRan = true; });
    auto kept = scheduler_.schedule(30ms, [&] { keptRan = true; });
    cancelled.cancel();
    // Resetting the optional destroys the handle, which must stop the timer just as cancel does.
    dropped.reset();
    ASSERT_TRUE(iterateUntil([&] { return keptRan; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(droppedRan);
    // Nothing of ours is left armed on the context.
    EXPECT_FALSE(g_main_context_pending(context_));
}

TEST_F(GLibSchedulerTest, ATimerThatDropsItsOwnHandleWhileRunningIsSafe) {
    auto handle = std::make_unique<TimerHandle>();
    int runs = 0;
    *handle = scheduler_.schedule(1ms, [&] {
        ++runs;
        // Destroying the handle from inside its own callback must not crash or run the callback
        // again.
        handle.reset();
    });
    ASSERT_TRUE(iterateUntil([&] { return runs == 1; }));
    EXPECT_EQ(handle, nullptr);
}

TEST_F(GLibSchedulerTest, CoalescedUpdatesRunOnceOnTheRealLoop) {
    int updates = 0;
    tessary::core::UpdateCoalescer coalescer(scheduler_, [&] { ++updates; });
    for (int i = 0; i < 10; ++i) {
        // Ten notifications before any turn of the context must produce exactly one update.
        coalescer.notify();
    }
    ASSERT_TRUE(iterateUntil([&] { return updates > 0; }));
    // The extra 10ms gives any stray second update time to show up before the count is checked.
    iterateFor(10ms);
    EXPECT_EQ(updates, 1);
}
