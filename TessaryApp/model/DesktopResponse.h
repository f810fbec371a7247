#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DesktopSnapshot.h"
#include "model/Field.h"

namespace tessary::model {

// The outcome of an action the engine ran.
struct DesktopResult {
    struct Handoff {
        std::string executable;
        std::vector<std::string> arguments;
        std::string cwd;
        // A null value asks for the variable to be unset.
        std::optional<std::map<std::string, std::optional<std::string>>> environment;

        static constexpr auto fields() {
            using R = Handoff;
            return std::make_tuple(field("executable", &R::executable),
                                   field("arguments", &R::arguments), field("cwd", &R::cwd),
                                   field("environment", &R::environment));
        }
        bool operator==(const Handoff&) const = default;
    };

    std::string message;
    std::optional<std::string> jobId;
    std::optional<std::string> url;
    std::optional<Handoff> handoff;
    std::optional<std::string> noteState;

    static constexpr auto fields() {
        using R = DesktopResult;
        return std::make_tuple(field("message", &R::message), field("jobId", &R::jobId),
                               field("url", &R::url), field("handoff", &R::handoff),
                               field("noteState", &R::noteState));
    }
    bool operator==(const DesktopResult&) const = default;
};

// A reply's snapshot written as the workspace page receives it (compact, keys
// sorted) and checked to read back as JSON, made where the reply is read when
// that is off the main thread. It is only ever derived from the reply's own
// snapshot, so it takes no part in comparing replies; it is never read from
// or written to the engine.
struct EncodedSnapshot {
    std::shared_ptr<const std::string> text;
    bool operator==(const EncodedSnapshot&) const { return true; }
};

// One reply line of the engine.
struct DesktopResponse {
    struct ResponseError {
        std::string code;
        std::string message;

        static constexpr auto fields() {
            return std::make_tuple(field("code", &ResponseError::code),
                                   field("message", &ResponseError::message));
        }
        bool operator==(const ResponseError&) const = default;
    };

    std::string id;
    bool ok = false;
    std::optional<DesktopSnapshot> snapshot;
    std::optional<DesktopResult> result;
    std::optional<ResponseError> error;
    std::optional<std::string> tag;
    std::optional<bool> unchanged;
    // Not a member of the line: see EncodedSnapshot.
    EncodedSnapshot encodedSnapshot;

    static constexpr auto fields() {
        using R = DesktopResponse;
        return std::make_tuple(field("id", &R::id), field("ok", &R::ok),
                               field("snapshot", &R::snapshot), field("result", &R::result),
                               field("error", &R::error), field("tag", &R::tag),
                               field("unchanged", &R::unchanged));
    }
    bool operator==(const DesktopResponse&) const = default;
};

}  // namespace tessary::model
