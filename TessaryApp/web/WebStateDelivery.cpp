#include "web/WebStateDelivery.h"

namespace tessary::web {

bool WebStateDelivery::offer(const std::string& document) {
    if (latest == document)
        return false;
    latest = document;
    pending = document;
    return true;
}

}  // namespace tessary::web
