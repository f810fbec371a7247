#pragma once

// What the page channel knows about the documents it hands to the page: the
// last one offered, the one waiting to go out, and whether one is on its way.

#include <optional>
#include <string>

namespace tessary::web {

struct WebStateDelivery {
    std::optional<std::string> latest;   // the last document offered, delivered or not
    std::optional<std::string> pending;  // the document waiting to be delivered
    bool sending = false;                // one script evaluation is in flight

    // Records a new document. False, changing nothing, when it equals the
    // last one offered; otherwise it becomes the latest and replaces whatever
    // was still waiting, and true says it must be delivered. Whether a
    // delivery is in flight does not matter here. The document is taken, not
    // copied, as a busy workspace's is megabytes.
    [[nodiscard]] bool offer(std::string document);

    [[nodiscard]] bool isEmpty() const { return !latest && !pending && !sending; }
    void empty() { *this = WebStateDelivery{}; }

    bool operator==(const WebStateDelivery&) const = default;
};

}  // namespace tessary::web
