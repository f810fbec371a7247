#pragma once

// The JSON forms of data and dictionary values in the defaults store (see
// Defaults.h). Kept apart so the file store and its tests share one rule.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>

#include "platform/Defaults.h"

namespace tessary::platform::form {

[[nodiscard]] boost::json::value encodeData(const Bytes& bytes);
// Nothing unless the value is the data wrapper holding valid base64.
[[nodiscard]] std::optional<Bytes> decodeData(const boost::json::value& value);

[[nodiscard]] boost::json::value encodeDictionary(const boost::json::object& dictionary);
// Nothing unless the value is an object that is not the data wrapper.
[[nodiscard]] std::optional<boost::json::object> decodeDictionary(const boost::json::value& value);

}  // namespace tessary::platform::form
