#pragma once

// What the page channel knows about the documents it hands to the page: the
// last one offered, the one waiting to go out, and whether one is on its way.

#include <optional>

#include "web/StateDocument.h"

namespace tessary::web {

struct WebStateDelivery {
    std::optional<StateDocument> latest;   // the last document offered, delivered or not
    std::optional<StateDocument> pending;  // the document waiting to be delivered
    bool sending = false;                  // one script evaluation is in flight

    // Records a new document. False, changing nothing, when it equals the
    // last one offered; otherwise it becomes the latest and replaces whatever
    // was still waiting, and true says it must be delivered. Whether a
    // delivery is in flight does not matter here. The document is taken:
    // keeping it as the latest copies only its small part, as the snapshot's
    // text is shared.
    [[nodiscard]] bool offer(StateDocument document);

    [[nodiscard]] bool isEmpty() const { return !latest && !pending && !sending; }
    void empty() { *this = WebStateDelivery{}; }

    bool operator==(const WebStateDelivery&) const = default;
};

}  // namespace tessary::web
