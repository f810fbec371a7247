/*
 * Pins down VirtualScheduler, whose clock moves only when a test calls advance, and the
 * TimerHandle that schedule returns. Posted tasks and due timers run only inside runPending or
 * advance, in post order or due order. Tasks they add during that call also run before it returns.
 * A handle owns its timer: cancelling it, destroying it, moving it into a dropped temporary or
 * assigning over it disarms the timer and releases the task at once. armedTimers and nextTimerIn
 * expose the pending set for these checks.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/VirtualScheduler.h"

using namespace std::chrono_literals;
using tessary::core::TimerHandle;
using tessary::core::VirtualScheduler;

namespace {

// Milliseconds of virtual time elapsed since the scheduler was made.
long long elapsedMs(const VirtualScheduler& scheduler) {
    // The tests expect a new scheduler's now() to sit at the clock's epoch, so time_since_epoch is
    // the virtual time passed, counted in whole milliseconds.
    return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now().time_since_epoch())
        .count();
}

}  // namespace

TEST(VirtualScheduler, PostedTasksWaitForRunPendingAndRunInOrder) {
    VirtualScheduler scheduler;
    std::vector<int> order;
    scheduler.post([&] {
        order.push_back(1);
        scheduler.post([&] { order.push_back(3); });
    });
    scheduler.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    // The task posted from inside task 1 also runs in this call, giving a count of 3 and the order
    // 1, 2, 3.
    EXPECT_EQ(scheduler.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(VirtualScheduler, TimersFireAtTheirOwnVirtualTimeInDueOrder) {
    VirtualScheduler scheduler;
    std::vector<std::pair<std::string, long long>> fired;
    auto record = [&](std::string name) {
        return [&, name] { fired.emplace_back(name, elapsedMs(scheduler)); };
    };
    // Scheduled out of order, with two due at the same time.
    auto late = scheduler.schedule(60s, record("late"));
    auto first = scheduler.schedule(1s, record("first"));
    auto sameA = scheduler.schedule(3s, record("sameA"));
    auto sameB = scheduler.schedule(3s, record("sameB"));

    scheduler.advance(2s);
    // Advancing 2s runs only the 1s timer, and the clock reads 1000 while it runs, its own due
    // time rather than 2000.
    EXPECT_EQ(fired, (decltype(fired){{"first", 1000}}));
    scheduler.advance(57s);
    // The two 3s timers fire in the order they were scheduled, both at 3000; after 59s the 60s
    // timer is still armed.
    EXPECT_EQ(fired, (decltype(fired){{"first", 1000}, {"sameA", 3000}, {"sameB", 3000}}));
    EXPECT_TRUE(late.isActive());
    scheduler.advance(1s);
    EXPECT_EQ(fired.back(), (std::pair<std::string, long long>{"late", 60000}));
    EXPECT_FALSE(late.isActive());
    EXPECT_EQ(elapsedMs(scheduler), 60000);
}

TEST(VirtualScheduler, ATimerScheduledByATimerFiresWithinTheSameAdvance) {
    // A reconnect schedule: each wait is armed when the previous one ends.
    VirtualScheduler scheduler;
    const std::vector<std::chrono::milliseconds> delays{1s, 3s, 10s, 30s, 60s};
    std::vector<long long> attempts;
    TimerHandle timer;
    std::size_t next = 0;
    // arm is a std::function so the timer's lambda can call it again; each call assigns to the
    // single handle, replacing the handle of the timer that is running.
    std::function<void()> arm = [&] {
        if (next == delays.size()) {
            return;
        }
        timer = scheduler.schedule(delays[next++], [&] {
            attempts.push_back(elapsedMs(scheduler));
            arm();
        });
    };
    arm();
    scheduler.advance(10min);
    // The delays add up: 1, 1+3=4, 4+10=14, 14+30=44 and 44+60=104 seconds, all within the 10
    // minutes advanced.
    EXPECT_EQ(attempts, (std::vector<long long>{1000, 4000, 14000, 44000, 104000}));
}

TEST(VirtualScheduler, CancelledOrDroppedTimersNeverRun) {
    struct Case {
        const char* name;
        void (*disarm)(std::optional<TimerHandle>&);
    };
    const Case cases[] = {
        {"cancel", [](std::optional<TimerHandle>& h) { h->cancel(); }},
        {"destroy", [](std::optional<TimerHandle>& h) { h.reset(); }},
        {"move away and drop", [](std::optional<TimerHandle>& h) { TimerHandle(std::move(*h)); }},
    };
    for (const auto& c : cases) {
        VirtualScheduler scheduler;
        bool ran = false;
        std::optional<TimerHandle> handle = scheduler.schedule(5s, [&] { ran = true; });
        EXPECT_EQ(scheduler.armedTimers(), 1u) << c.name;
        // Each way of disarming must drop armedTimers from 1 to 0 before any time passes.
        c.disarm(handle);
        EXPECT_EQ(scheduler.armedTimers(), 0u) << c.name;
        scheduler.advance(1min);
        EXPECT_FALSE(ran) << c.name;
    }
}

TEST(VirtualScheduler, ReassigningAHandleCancelsTheTimerItHeld) {
    VirtualScheduler scheduler;
    std::vector<int> ran;
    auto handle = scheduler.schedule(1s, [&] { ran.push_back(1); });
    // Assigning the new handle cancels the 1s timer, so only the second task runs.
    handle = scheduler.schedule(2s, [&] { ran.push_back(2); });
    scheduler.advance(5s);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST(VirtualScheduler, ATimerMayCancelItselfOrDropItsOwnHandleWhileRunning) {
    VirtualScheduler scheduler;
    auto handle = std::make_unique<TimerHandle>();
    int runs = 0;
    *handle = scheduler.schedule(1s, [&] {
        ++runs;
        // Destroying the handle from inside its own task must not disturb the run; runs stays at
        // 1.
        handle.reset();
    });
    scheduler.advance(2s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(handle, nullptr);
}

TEST(VirtualScheduler, CancellingReleasesTheTaskAtOnce) {
    VirtualScheduler scheduler;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    auto handle = scheduler.schedule(1s, [captured] {});
    captured.reset();
    // The scheduler's copy of the lambda holds the last reference, which keeps the int alive until
    // cancel.
    EXPECT_FALSE(watch.expired());
    handle.cancel();
    EXPECT_TRUE(watch.expired());
}

TEST(VirtualScheduler, ZeroAndNegativeDelaysRunOnRunPending) {
    VirtualScheduler scheduler;
    int ran = 0;
    auto zero = scheduler.schedule(0ms, [&] { ++ran; });
    auto negative = scheduler.schedule(-5ms, [&] { ++ran; });
    // Zero and negative delays are both due now, so nextTimerIn reports 0ms rather than a negative
    // span.
    EXPECT_EQ(scheduler.nextTimerIn(), 0ms);
    scheduler.runPending();
    EXPECT_EQ(ran, 2);
    // runPending runs the due timers without moving the clock.
    EXPECT_EQ(elapsedMs(scheduler), 0);
    // nullopt once no timer is armed.
    EXPECT_EQ(scheduler.nextTimerIn(), std::nullopt);
}
