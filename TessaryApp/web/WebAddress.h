#pragma once

// What counts as a web address the page may hand to the browser: the one rule
// the app applies to an "openURL" message and the page applies before it draws
// a link (page/src/intents/rules.ts says the same in the page's words, and a
// table of cases that both read keeps them equal).
//
// A web address
// - is 1 to 8192 bytes long;
// - holds only characters that RFC 3986 allows in a URI (ASCII letters and
//   digits and - . _ ~ : / ? # [ ] @ ! $ & ' ( ) * + , ; =), and each "%" starts
//   an escape of two hexadecimal digits;
// - begins with "http://" or "https://", the scheme in any letter case;
// - has an authority up to the first "/", "?" or "#": at most one user
//   information part ending in "@" (letters, digits, - . _ ~ ! $ & ' ( ) * + , ;
//   = : and escapes), then a host, either an IPv6 address in brackets or a
//   non-empty name of letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = (no
//   escapes), then optionally ":" and a port of digits no greater than 65535;
// - reads, with every escape decoded, as UTF-8 without a NUL.
//
// Everything it accepts GLib parses too, so what passes here can be opened.

#include <cstddef>
#include <string_view>

namespace tessary::web {

inline constexpr std::size_t maxWebAddressBytes = 8192;

[[nodiscard]] bool isWebAddress(std::string_view text);

}  // namespace tessary::web
