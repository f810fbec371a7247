#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string_view>

namespace tessary::model {

// Any JSON value, carried for members whose content the app does not model.
// Every number is held as a 64-bit float, so an integer beyond 2^53 becomes
// the nearest double, as the engine's other readers would see it too.
class JSONValue {
  public:
    enum class Kind { string, number, boolean, object, array, null };

    JSONValue() = default;  // null
    // Takes any JSON value; integers are turned into doubles at every depth.
    // The content is copied into the default memory pool, so the source and
    // its pool (a parse's, say) may go away at once.
    explicit JSONValue(const boost::json::value& value);

    [[nodiscard]] Kind kind() const;
    // The member under key when this is an object that has it; else nothing.
    [[nodiscard]] std::optional<JSONValue> member(std::string_view key) const;
    [[nodiscard]] const boost::json::value& json() const { return value_; }

    // Same kind and equal content; numbers compare numerically and objects
    // regardless of member order.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

  private:
    boost::json::value value_;
};

}  // namespace tessary::model
