/*
 * Reports which of a snapshot's waiting items this ledger has not seen before, and records all
 * their ids.
 */
#include "preferences/NeedsYouLedger.h"

namespace tessary::preferences {

std::vector<NeedsYouLedger::WaitingItem> NeedsYouLedger::newlyWaiting(
    const model::DesktopSnapshot* snapshot) {
    if (!snapshot)
        return {};
    auto waiting = snapshot->waitingOnYou();
    std::vector<WaitingItem> fresh;
    // While known_ is still absent nothing counts as fresh: the first list only seeds the set.
    if (known_) {
        for (const auto& item : waiting)
            if (!known_->contains(item.id))
                fresh.push_back(item);
    }
    auto& known = known_ ? *known_ : known_.emplace();
    for (const auto& item : waiting)
        known.insert(item.id);
    return fresh;
}

}  // namespace tessary::preferences
