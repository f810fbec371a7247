// The per-snapshot needs-you work the app does every poll: the ledger's
// sighting of a waiting list and the badge's count, for lists of growing size.

#include <benchmark/benchmark.h>

#include <string>

#include "model/DesktopSnapshot.h"
#include "preferences/NeedsYouLedger.h"

namespace {

using tessary::model::DesktopSnapshot;

DesktopSnapshot snapshotWaiting(std::int64_t count) {
    DesktopSnapshot snapshot;
    snapshot.repo = {"/work/alpha", "alpha", std::nullopt, std::nullopt};
    auto& waiting = snapshot.waiting.emplace();
    for (std::int64_t i = 0; i < count; ++i)
        waiting.push_back({"item-" + std::to_string(i), "Look at item " + std::to_string(i),
                           "/work/alpha", "alpha"});
    return snapshot;
}

// The usual poll: the same items as last time, nothing new to announce.
void BM_LedgerSeesAnUnchangedList(benchmark::State& state) {
    const auto snapshot = snapshotWaiting(state.range(0));
    tessary::preferences::NeedsYouLedger ledger;
    (void)ledger.newlyWaiting(&snapshot);
    for (auto _ : state)
        benchmark::DoNotOptimize(ledger.newlyWaiting(&snapshot));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LedgerSeesAnUnchangedList)->Range(8, 8 << 10);

void BM_BadgeCountOfASnapshot(benchmark::State& state) {
    const auto snapshot = snapshotWaiting(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshot.waitingOnYou().size());
}
BENCHMARK(BM_BadgeCountOfASnapshot)->Range(8, 8 << 10);

}  // namespace

BENCHMARK_MAIN();
