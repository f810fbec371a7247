/*
 * Keeps the last document offered and the one waiting to go out, and turns away a document equal
 * to the last.
 */
#include "web/WebStateDelivery.h"

namespace tessary::web {

bool WebStateDelivery::offer(StateDocument document) {
    if (latest == document)
        return false;
    latest = document;
    pending = std::move(document);
    return true;
}

}  // namespace tessary::web
