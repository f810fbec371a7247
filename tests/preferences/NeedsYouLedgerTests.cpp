// What the needs-you ledger announces across a run of snapshots.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Snapshots.h"
#include "preferences/NeedsYouLedger.h"

namespace tessary {
namespace {

using preferences::NeedsYouLedger;
using testing::waitingSnapshot;

using Ids = std::vector<std::string>;

Ids idsOf(const std::vector<NeedsYouLedger::WaitingItem>& items) {
    Ids ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

// One snapshot in a run: its waiting ids (none for no snapshot) and the ids
// the ledger must announce for it.
struct Step {
    std::optional<Ids> waiting;
    Ids announced;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    Ids knownAtEnd;
};

TEST(NeedsYouLedgerTest, AnnouncesEachItemOnceAfterTheFirstSnapshot) {
    const Scenario scenarios[] = {
        {"the first snapshot only seeds", {{Ids{"a", "b", "c"}, {}}}, {"a", "b", "c"}},
        {"later arrivals in list order",
         {{Ids{"a"}, {}}, {Ids{"e", "a", "b", "c", "d", "f"}, {"e", "b", "c", "d", "f"}}},
         {"a", "b", "c", "d", "e", "f"}},
        {"an item that leaves and comes back is not announced again",
         {{Ids{}, {}}, {Ids{"a"}, {"a"}}, {Ids{}, {}}, {Ids{"a"}, {}}},
         {"a"}},
        {"no snapshot is not the first sighting",
         {{std::nullopt, {}}, {Ids{"a"}, {}}, {std::nullopt, {}}, {Ids{"a", "b"}, {"b"}}},
         {"a", "b"}},
        {"an empty first snapshot still seeds", {{Ids{}, {}}, {Ids{"a"}, {"a"}}}, {"a"}},
    };
    for (const auto& scenario : scenarios) {
        NeedsYouLedger ledger;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const auto& step = scenario.steps[i];
            std::optional<model::DesktopSnapshot> snapshot;
            if (step.waiting)
                snapshot = waitingSnapshot(*step.waiting);
            EXPECT_EQ(idsOf(ledger.newlyWaiting(snapshot ? &*snapshot : nullptr)), step.announced)
                << scenario.name << ", step " << i;
        }
        ASSERT_TRUE(ledger.known()) << scenario.name;
        EXPECT_EQ(Ids(ledger.known()->begin(), ledger.known()->end()), scenario.knownAtEnd)
            << scenario.name;
    }
}

TEST(NeedsYouLedgerTest, StaysUnseededWithoutASnapshot) {
    NeedsYouLedger ledger;
    EXPECT_TRUE(ledger.newlyWaiting(nullptr).empty());
    EXPECT_FALSE(ledger.known());
}

TEST(NeedsYouLedgerTest, UsesTheHumansOnlyWhenThereIsNoWaitingList) {
    model::DesktopSnapshot snapshot = waitingSnapshot({});
    snapshot.humans.resize(2);
    snapshot.humans[0].id = "h1";
    snapshot.humans[0].status = "Open";
    snapshot.humans[1].id = "h2";
    snapshot.humans[1].status = "Note";

    NeedsYouLedger withEmptyList;
    (void)withEmptyList.newlyWaiting(&snapshot);
    EXPECT_TRUE(withEmptyList.known()->empty());

    snapshot.waiting.reset();
    NeedsYouLedger fromHumans;
    (void)fromHumans.newlyWaiting(nullptr);
    model::DesktopSnapshot first = waitingSnapshot({});
    first.waiting.reset();
    (void)fromHumans.newlyWaiting(&first);
    const auto announced = fromHumans.newlyWaiting(&snapshot);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].id, "h1");
    EXPECT_EQ(announced[0].projectRoot, "/work/alpha");
}

}  // namespace
}  // namespace tessary
