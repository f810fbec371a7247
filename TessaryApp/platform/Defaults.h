#pragma once

// The user-defaults store: small typed values under text keys, shared by every
// running instance of the app.
//
// Each value is kept in one JSON form, so every implementation reads and
// writes the same shapes:
//   Bool        true / false
//   text        a JSON string
//   number      a JSON number (whole numbers are written without a fraction)
//   dictionary  a JSON object
//   data        {"$data": "<standard base64 with padding>"}
// A dictionary that would itself look like one of these wrappers (a single
// member named "$data" or "$dictionary") is stored as {"$dictionary": {...}},
// so no dictionary is ever mistaken for data.
//
// A typed getter gives nothing when the key is missing or holds a value of
// another shape: callers treat a wrong-shaped value as absent.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace tessary::platform {

using Bytes = std::vector<std::uint8_t>;

class Defaults {
  public:
    virtual ~Defaults() = default;

    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<double> number(std::string_view key) const;
    [[nodiscard]] std::optional<boost::json::object> dictionary(std::string_view key) const;
    [[nodiscard]] std::optional<Bytes> data(std::string_view key) const;

    [[nodiscard]] Status setBoolean(std::string_view key, bool value);
    [[nodiscard]] Status setString(std::string_view key, std::string_view value);
    // Only finite numbers have a JSON form; others are refused.
    [[nodiscard]] Status setNumber(std::string_view key, double value);
    [[nodiscard]] Status setDictionary(std::string_view key, const boost::json::object& value);
    [[nodiscard]] Status setData(std::string_view key, const Bytes& value);
    [[nodiscard]] Status remove(std::string_view key);

    // Reads the data value under key and stores what `change` makes of it as
    // one step: in a file shared by several running instances, no other
    // instance's write comes between the read and the write. `change` gets
    // nothing for a missing key or a value of another shape, and returns
    // nothing to leave the key as it is. It may run although nothing is
    // written in the end (the file could not be saved).
    using DataChange = std::function<std::optional<Bytes>(const std::optional<Bytes>& current)>;
    [[nodiscard]] Status updateData(std::string_view key, const DataChange& change);

  protected:
    // The stored JSON form under key, if any.
    [[nodiscard]] virtual std::optional<boost::json::value> load(std::string_view key) const = 0;
    // Stores the JSON form under key, or removes the key when value is empty.
    [[nodiscard]] virtual Status store(std::string_view key,
                                       std::optional<boost::json::value> value) = 0;
    // Hands the stored JSON form under key to `change` and stores the form it
    // returns (nothing leaves the key as it is), with no other writer in
    // between.
    using FormChange = std::function<std::optional<boost::json::value>(
        const std::optional<boost::json::value>& current)>;
    [[nodiscard]] virtual Status update(std::string_view key, const FormChange& change) = 0;
};

}  // namespace tessary::platform
