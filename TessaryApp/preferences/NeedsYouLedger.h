#pragma once

// Which needs-you items this process has already seen. The first snapshot only
// seeds the memory, so whatever already waits when the app starts is never
// announced; after that each item is announced at most once, even when it
// leaves the list and comes back. Nothing is stored across launches.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/DesktopSnapshot.h"

namespace tessary::preferences {

class NeedsYouLedger {
  public:
    using WaitingItem = model::DesktopSnapshot::WaitingItem;

    // The waiting items of `snapshot` to announce now, in list order, and
    // remembers every id of its list. No snapshot announces nothing and
    // leaves the memory as it is, so a missing snapshot never counts as the
    // first sighting.
    [[nodiscard]] std::vector<WaitingItem> newlyWaiting(const model::DesktopSnapshot* snapshot);

    // Absent until the first snapshot has been seen.
    [[nodiscard]] const std::optional<std::set<std::string>>& known() const { return known_; }

  private:
    std::optional<std::set<std::string>> known_;
};

}  // namespace tessary::preferences
