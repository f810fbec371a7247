#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace tessary::platform {

// The members of the settings file, each kept as the exact text it was read
// as. Writing one key gives back every other member byte for byte, so a
// number that a double holds only roughly (a long integer) or not at all
// (1e400), or a form a newer version of the app wrote, survives another key's
// write unchanged. Nothing is ever put in that would not read back the same:
// a value whose JSON text does not parse to an equal value is refused.
class SettingsDocument {
  public:
    // Nothing unless the text is exactly one JSON object.
    [[nodiscard]] static std::optional<SettingsDocument> parse(std::string_view text);

    // The value under key as the app reads it. Nothing when the key is absent,
    // or when its value has no faithful form in memory (a number beyond a
    // double's range would read as infinity): that key alone reads as absent,
    // while its text stays in the file.
    [[nodiscard]] std::optional<boost::json::value> find(std::string_view key) const;

    // Whether the key is there at all, even with a value `find` does not give.
    [[nodiscard]] bool contains(std::string_view key) const;

    // Sets the key's value, or refuses (changing nothing) a key or value whose
    // JSON text would not read back as itself.
    [[nodiscard]] Status set(std::string_view key, const boost::json::value& value);
    void erase(std::string_view key);

    // The whole document as the file holds it, ending with a line feed.
    [[nodiscard]] std::string text() const;

    [[nodiscard]] bool operator==(const SettingsDocument&) const = default;

  private:
    struct Member {
        std::string key;
        std::string text;  // the value's JSON text, as read or as written
        bool operator==(const Member&) const = default;
    };
    std::vector<Member> members_;
};

}  // namespace tessary::platform
