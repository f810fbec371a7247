#pragma once

// The request line written to the engine: one compact JSON object of string
// members, the caller's fields first, then "id" and "method" (which replace
// caller fields of the same name), ended by a line feed.
//
// JSON text is UTF-8, so a name or value that is not (a folder path is any
// bytes on Linux) cannot be written: the engine could not read the line, not
// even its id, and the request would wait for its time-out. Encoding fails
// instead and names the field.

#include <map>
#include <string>

#include "core/Result.h"

namespace tessary::bridge {

struct RequestLineError {
    // The field whose value is not UTF-8; empty when a field's name is not.
    std::string field;
};

[[nodiscard]] Result<std::string, RequestLineError> encodeRequestLine(
    const std::string& id, const std::string& method,
    const std::map<std::string, std::string>& fields);

// A new random UUID in its 36-character text form.
[[nodiscard]] std::string newRequestId();

}  // namespace tessary::bridge
