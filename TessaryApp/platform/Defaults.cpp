/*
 * Implements the typed getters and setters of Defaults on top of the subclass's load, store and
 * update, converting each value to and from its JSON form. Data and dictionary forms go through
 * the form helpers, and remove is a store of nothing.
 */
#include "platform/Defaults.h"

#include <cmath>

#include "platform/DefaultsForm.h"

namespace tessary::platform {

std::optional<bool> Defaults::boolean(std::string_view key) const {
    const auto stored = load(key);
    // A stored number or string under the key gives nothing here rather than a converted value.
    if (!stored || !stored->is_bool()) {
        return std::nullopt;
    }
    return stored->get_bool();
}

std::optional<std::string> Defaults::string(std::string_view key) const {
    const auto stored = load(key);
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    return std::string(stored->get_string());
}

std::optional<double> Defaults::number(std::string_view key) const {
    const auto stored = load(key);
    if (!stored || !stored->is_number()) {
        return std::nullopt;
    }
    // to_number also turns whole numbers stored as integers back into doubles.
    return stored->to_number<double>();
}

std::optional<boost::json::object> Defaults::dictionary(std::string_view key) const {
    const auto stored = load(key);
    if (!stored) {
        return std::nullopt;
    }
    return form::decodeDictionary(*stored);
}

std::optional<Bytes> Defaults::data(std::string_view key) const {
    const auto stored = load(key);
    if (!stored) {
        return std::nullopt;
    }
    return form::decodeData(*stored);
}

Status Defaults::setBoolean(std::string_view key, bool value) {
    return store(key, boost::json::value(value));
}

Status Defaults::setString(std::string_view key, std::string_view value) {
    return store(key, boost::json::value(boost::json::string(value)));
}

Status Defaults::setNumber(std::string_view key, double value) {
    if (!std::isfinite(value)) {
        return fail("Tessary can only save finite numbers in its settings.");
    }
    // Whole numbers are written as integers so the file stays readable; only
    // those a double holds exactly (|x| <= 2^53) qualify.
    constexpr double exactLimit = 9007199254740992.0;
    // -0.0 passes the trunc and range checks but would become integer 0 and lose its sign, so it
    // stays a double.
    const bool negativeZero = value == 0 && std::signbit(value);
    // Examples: 3.0 is stored as 3, while 2.5 and 1e20 stay doubles; inside this range the cast to
    // int64 is exact.
    if (std::trunc(value) == value && std::fabs(value) <= exactLimit && !negativeZero) {
        return store(key, boost::json::value(static_cast<std::int64_t>(value)));
    }
    return store(key, boost::json::value(value));
}

Status Defaults::setDictionary(std::string_view key, const boost::json::object& value) {
    return store(key, form::encodeDictionary(value));
}

Status Defaults::setData(std::string_view key, const Bytes& value) {
    return store(key, form::encodeData(value));
}

Status Defaults::remove(std::string_view key) {
    return store(key, std::nullopt);
}

// Wraps change so update sees only JSON forms: the stored form is decoded to bytes before change
// runs, and the bytes it returns are encoded after.
Status Defaults::updateData(std::string_view key, const DataChange& change) {
    return update(key,
                  [&change](const std::optional<boost::json::value>& stored)
                      -> std::optional<boost::json::value> {
                      const auto current = stored ? form::decodeData(*stored) : std::nullopt;
                      auto next = change(current);
                      if (!next) {
                          return std::nullopt;
                      }
                      return form::encodeData(*next);
                  });
}

}  // namespace tessary::platform
