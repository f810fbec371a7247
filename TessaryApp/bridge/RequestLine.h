#pragma once

// The request line written to the engine: one compact JSON object of string
// members, the caller's fields first, then "id" and "method" (which replace
// caller fields of the same name), ended by a line feed.

#include <map>
#include <string>

namespace tessary::bridge {

[[nodiscard]] std::string encodeRequestLine(const std::string& id, const std::string& method,
                                            const std::map<std::string, std::string>& fields);

// A new random UUID in its 36-character text form.
[[nodiscard]] std::string newRequestId();

}  // namespace tessary::bridge
