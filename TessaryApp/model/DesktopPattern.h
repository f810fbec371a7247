/*
 * Describes one pattern the engine reports, with an optional playbook nested inside it. Each
 * record names its members once in fields(), as JSON key and member pairs, which both decoding and
 * encoding walk, so a member left out there is neither read nor written. Equality is memberwise,
 * and an optional member present in one record and absent in the other makes them unequal.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/DesktopAction.h"
#include "model/DesktopItem.h"
#include "model/Field.h"
#include "model/JSONValue.h"

namespace tessary::model {

// A way of working the engine offers.
struct DesktopPattern {
    struct Playbook {
        std::string text;
        std::string path;
        bool shipped = false;
        std::vector<std::string> carriedBy;
        // Optional so that a playbook without needs stays distinct from one with an empty list,
        // both when encoded and when compared.
        std::optional<std::vector<std::string>> needs;
        std::optional<JSONValue> boxes;

        static constexpr auto fields() {
            using R = Playbook;
            return std::make_tuple(field("text", &R::text), field("path", &R::path),
                                   field("shipped", &R::shipped), field("carriedBy", &R::carriedBy),
                                   field("needs", &R::needs), field("boxes", &R::boxes));
        }
        bool operator==(const Playbook&) const = default;
    };

    std::string id;
    std::string name;
    std::string description;
    bool ready = false;
    std::optional<std::string> reason;
    PSW psw;
    std::vector<DesktopAction> actions;
    std::optional<Playbook> playbook;

    static constexpr auto fields() {
        using R = DesktopPattern;
        return std::make_tuple(field("id", &R::id), field("name", &R::name),
                               field("description", &R::description), field("ready", &R::ready),
                               field("reason", &R::reason), field("psw", &R::psw),
                               field("actions", &R::actions), field("playbook", &R::playbook));
    }
    bool operator==(const DesktopPattern&) const = default;
};

}  // namespace tessary::model
