#pragma once

// An absolute URL taken apart, for the checks that decide what the page may
// load, post or open.

#include <optional>
#include <string>
#include <string_view>

namespace tessary::core {

struct ParsedURL {
    std::string scheme;  // lower-cased
    std::optional<std::string> userInfo;
    std::optional<std::string> host;  // percent-decoded; empty for "file:///..."
    std::string path;                 // percent-decoded, dot segments removed
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Nothing unless the text is a well-formed absolute URL: only characters
    // that RFC 3986 allows, valid percent escapes, a scheme and a parsable
    // authority. GLib alone would take spaces and other raw characters.
    [[nodiscard]] static std::optional<ParsedURL> parse(std::string_view text);
};

}  // namespace tessary::core
