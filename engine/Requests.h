#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Session.h"
#include "core/Result.h"

namespace tessary::engine {

// One request line: every member is text; "id" and "method" are required.
struct Request {
    std::string id;
    std::string method;
    std::map<std::string, std::string, std::less<>> fields;
};

// Why a line is not a request. Without an id nobody could match an answer,
// so such a line is skipped; with one it is answered with the error.
struct RequestProblem {
    std::optional<std::string> id;
    EngineError error;
};

[[nodiscard]] Result<Request, RequestProblem> parseRequest(std::string_view line);

// The identity of a snapshot's content: a hash of the snapshot as encoded
// with sorted keys, leaving out `readAt`, so an idle workspace keeps its tag.
[[nodiscard]] Result<std::string, EngineError> snapshotTag(const model::DesktopSnapshot& snapshot);

// Answers one request through the method table.
[[nodiscard]] model::DesktopResponse answer(Session& session, const Request& request);

// The answer to one line, ready to write with its line feed; nothing for a
// line that is skipped.
[[nodiscard]] std::optional<std::string> answerLine(Session& session, std::string_view line);

// The reply as one line of JSON, ended by a line feed. A reply that cannot be
// encoded becomes an error reply for the same id, so every request that has
// an id is answered.
[[nodiscard]] std::string replyLine(const model::DesktopResponse& response);

}  // namespace tessary::engine
