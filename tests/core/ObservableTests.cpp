/*
 * Exercises Observable fields and the UpdateCoalescer that batches their change announcements.
 * Both fields of a Holder share one owner signal, so one connection observes every field. Each
 * field also exposes its own willChange and a didChange that carries the new value. The coalescer
 * runs its update through a VirtualScheduler, so each test drives turns explicitly with runPending
 * instead of a real main loop.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/UpdateCoalescer.h"
#include "core/VirtualScheduler.h"

using tessary::core::Observable;
using tessary::core::UpdateCoalescer;
using tessary::core::VirtualScheduler;

namespace {

// Both Observables are built on the same willChange, so the owner signal fires for a change to
// either field; sizes starts as an empty map.
struct Holder {
    sigc::signal<void()> willChange;
    Observable<int> count{willChange, 0};
    Observable<std::map<std::string, int>> sizes{willChange};
};

}  // namespace

TEST(Observable, ObserversSeeTheOldValueBeforeEachChange) {
    Holder holder;
    std::vector<int> seenByField;
    std::vector<int> seenByOwner;
    holder.count.willChange().connect([&] { seenByField.push_back(holder.count.get()); });
    holder.willChange.connect([&] { seenByOwner.push_back(holder.count.get()); });

    holder.count.set(1);
    holder.count.set(1);  // setting the same value still counts as a change
    holder.count.set(7);
    // Each entry is read inside willChange, so it is the value before the set: 0 before 1, 1
    // before the repeated 1, 1 before 7.
    EXPECT_EQ(seenByField, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(seenByOwner, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(*holder.count, 7);
}

TEST(Observable, ModifyAnnouncesBeforeChangingInPlace) {
    Holder holder;
    std::vector<std::size_t> sizesSeen;
    holder.willChange.connect([&] { sizesSeen.push_back(holder.sizes->size()); });
    holder.sizes.modify([](auto& sizes) { sizes["binary"] = 1; });
    holder.sizes.modify([](auto& sizes) { sizes["human"] = 2; });
    // Sizes 0 then 1 show the signal fired before each lambda inserted its key.
    EXPECT_EQ(sizesSeen, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(holder.sizes->size(), 2u);
}

TEST(Observable, DidChangeHandsOverEveryNewValueAfterTheChange) {
    Holder holder;
    std::vector<int> counts;
    std::vector<std::size_t> sizes;
    holder.count.didChange().connect([&](const int& value) {
        EXPECT_EQ(value, holder.count.get()) << "told after the change";
        counts.push_back(value);
    });
    holder.sizes.didChange().connect(
        [&](const std::map<std::string, int>& value) { sizes.push_back(value.size()); });

    holder.count.set(1);
    holder.count.set(1);
    holder.count.set(7);
    holder.sizes.modify([](auto& map) { map["binary"] = 1; });
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 7}));
    // Only one modify ran on sizes, so didChange delivered a single map of size 1.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1}));
}

TEST(UpdateCoalescer, ChangesInOneTurnBecomeOneUpdateThatSeesTheNewValues) {
    VirtualScheduler scheduler;
    Holder holder;
    std::vector<int> updates;
    UpdateCoalescer coalescer(scheduler, [&] { updates.push_back(holder.count.get()); });
    coalescer.observe(holder.willChange);

    holder.count.set(1);
    holder.count.set(2);
    holder.sizes.modify([](auto& sizes) { sizes["x"] = 1; });
    // Three changes in one turn only schedule an update; nothing runs until the scheduler is
    // driven.
    EXPECT_TRUE(updates.empty());
    scheduler.runPending();
    // One update for the whole turn, and it reads the last value, 2.
    EXPECT_EQ(updates, (std::vector<int>{2}));

    // A later turn's change gets its own update.
    holder.count.set(3);
    scheduler.runPending();
    EXPECT_EQ(updates, (std::vector<int>{2, 3}));
}

TEST(UpdateCoalescer, AChangeMadeByTheUpdateItselfIsNotLost) {
    VirtualScheduler scheduler;
    Holder holder;
    int updates = 0;
    UpdateCoalescer coalescer(scheduler, [&] {
        if (++updates == 1) {
            // This change is made while the first update is running; the test expects runPending
            // to run a second update for it and leave nothing scheduled afterwards.
            holder.count.set(10);
        }
    });
    coalescer.observe(holder.willChange);
    holder.count.set(1);
    scheduler.runPending();
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(coalescer.isScheduled());
}

TEST(UpdateCoalescer, DestroyingItDisconnectsAndDropsAPendingUpdate) {
    VirtualScheduler scheduler;
    Holder holder;
    int updates = 0;
    {
        UpdateCoalescer coalescer(scheduler, [&] { ++updates; });
        coalescer.observe(holder.willChange);
        // This change leaves an update pending when the coalescer is destroyed at the end of the
        // block, so runPending must find nothing of it to run.
        holder.count.set(1);
    }
    holder.count.set(2);  // must not reach the destroyed coalescer
    scheduler.runPending();
    EXPECT_EQ(updates, 0);
}
