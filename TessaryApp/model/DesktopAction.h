/*
 * Declares the action record that the codec reads and writes by its fields() table. id, label and
 * kind must be present when decoding, while the four optionals may be missing or null and are left
 * out when absent on encoding. The defaulted operator== compares all seven members.
 */
#pragma once

#include <optional>
#include <string>

#include "model/Field.h"

namespace tessary::model {

// An action the engine offers; also held alone as the store's pending action.
struct DesktopAction {
    std::string id;
    std::string label;
    std::string kind;
    std::optional<bool> requiresText;
    std::optional<bool> acceptsText;
    std::optional<std::string> cadence;
    std::optional<std::string> connectorAction;

    static constexpr auto fields() {
        using R = DesktopAction;
        return std::make_tuple(field("id", &R::id), field("label", &R::label),
                               field("kind", &R::kind), field("requiresText", &R::requiresText),
                               field("acceptsText", &R::acceptsText), field("cadence", &R::cadence),
                               field("connectorAction", &R::connectorAction));
    }
    bool operator==(const DesktopAction&) const = default;
};

}  // namespace tessary::model
