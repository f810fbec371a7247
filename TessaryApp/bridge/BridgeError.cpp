/*
 * Time-outs carry no text of their own, so description() substitutes the fixed one.
 */
#include "bridge/BridgeError.h"

#include "bridge/BridgeTexts.h"

namespace tessary::bridge {

std::string BridgeError::description() const {
    if (kind_ == Kind::timedOut) {
        return std::string(texts::timedOut);
    }
    return text_;
}

}  // namespace tessary::bridge
