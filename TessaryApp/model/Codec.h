#pragma once

// Decoding and encoding of the engine records by their field tables.
//
// Decoding is strict and all-or-nothing: required members must be present
// with their type, optional ones may be missing or null, unknown keys are
// ignored, and the first failure anywhere ends the decoding with the path of
// the bad member (for example "snapshot.humans[3].title: missing").
// Encoding writes required members and present optional ones only.
//
// Decisions about awkward input, kept in one place:
// - Nesting deeper than maxNestingDepth arrays and objects fails the line, so
//   no input can exhaust the stack, free-form members included. Anything that
//   reads a document built from these records (the page's state) allows the
//   same depth.
// - Text that is not UTF-8, or escapes a lone UTF-16 surrogate, fails the line.
// - A key given twice in one object keeps its last value, as JavaScript's
//   JSON.parse does, so the app and the page read a line alike.
// - An Int member takes any number with an integral value inside the signed
//   64-bit range (3, 3.0, 1e2, -0.0); 2.5 is not an integer, and 1e30 or
//   18446744073709551615 are out of range.
// - A number too large for a 64-bit float (1e400) fails; one too small to
//   tell from zero (1e-400) reads as zero.
// - Encoding fails, never writes broken JSON, when a number is not finite or
//   a string is not UTF-8; the error names the member.

#include <boost/json/value.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "model/DesktopResponse.h"

namespace tessary::model {

struct DecodeError {
    std::string path;     // e.g. "snapshot.humans[3].title"; "line" when the text is not JSON
    std::string problem;  // e.g. "missing", "expected a string"
    [[nodiscard]] std::string describe() const {
        return path.empty() ? problem : path + ": " + problem;
    }
};

struct EncodeError {
    std::string path;     // e.g. "humans[0].page.bytes"
    std::string problem;  // e.g. "not a finite number"
    [[nodiscard]] std::string describe() const {
        return path.empty() ? problem : path + ": " + problem;
    }
};

enum class KeyOrder { declared, sorted };

// Arrays and objects nested deeper than this fail to decode. A reply's own
// records nest about ten levels and free-form members get the rest, far more
// than real data holds. The limit keeps the stack safe: reading, copying,
// comparing and writing a value recurse once per level, which costs at most
// about 180 bytes of stack a level in an optimised build and about 1 KiB
// under the sanitizers, so a value at the limit takes well under a tenth of
// the main thread's usual 8 MiB stack even there.
inline constexpr std::size_t maxNestingDepth = 512;

// Whether text is well-formed UTF-8 (RFC 3629), as every JSON string the app
// reads or writes must be.
[[nodiscard]] bool isValidUTF8(std::string_view text);

// Parses one reply line and decodes it as a DesktopResponse. The path of a
// failure starts at the reply's members ("snapshot.repo.root: missing").
[[nodiscard]] Result<DesktopResponse, DecodeError> decodeResponseLine(std::string_view line);

// Decodes any described record (or the lone DesktopAction) from a JSON value;
// `root` names the value in error paths and may be empty.
template <class T>
[[nodiscard]] Result<T, DecodeError> decodeRecord(const boost::json::value& value,
                                                  std::string_view root);

// Writes a record as compact JSON text. With KeyOrder::sorted every object's
// keys, at every depth, are in byte order, so equal records give equal text.
template <class T>
[[nodiscard]] Result<std::string, EncodeError> encodeRecord(const T& record,
                                                            KeyOrder order = KeyOrder::declared);

// Builds a JSON value from a record, for documents that embed records. Its
// objects are built in the given key order.
template <class T>
[[nodiscard]] Result<boost::json::value, EncodeError> recordToJSON(
    const T& record, KeyOrder order = KeyOrder::declared);

// Writes any JSON value as compact text by the same rules as encodeRecord,
// for documents built around records.
[[nodiscard]] Result<std::string, EncodeError> encodeJSON(const boost::json::value& value,
                                                          KeyOrder order = KeyOrder::declared);

}  // namespace tessary::model

// Template definitions live beside the declarations so every record type works.
#include "model/CodecImpl.h"
