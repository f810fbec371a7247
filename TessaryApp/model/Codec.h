#pragma once

// Decoding and encoding of the engine records by their field tables.
//
// Decoding is strict and all-or-nothing: required members must be present
// with their type, optional ones may be missing or null, unknown keys are
// ignored, and the first failure anywhere ends the decoding with the path of
// the bad member (for example "snapshot.humans[3].title: missing").
// Encoding writes required members and present optional ones only.

#include <boost/json/value.hpp>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "model/DesktopResponse.h"

namespace tessary::model {

struct DecodeError {
    std::string path;     // e.g. "snapshot.humans[3].title"
    std::string problem;  // e.g. "missing", "expected a string"
    [[nodiscard]] std::string describe() const { return path + ": " + problem; }
};

enum class KeyOrder { declared, sorted };

// Parses one reply line and decodes it as a DesktopResponse. The path of a
// failure starts at the reply's members ("snapshot.repo.root: missing").
[[nodiscard]] Result<DesktopResponse, DecodeError> decodeResponseLine(std::string_view line);

// Decodes any described record (or the lone DesktopAction) from a JSON value;
// `root` names the value in error paths.
template <class T>
[[nodiscard]] Result<T, DecodeError> decodeRecord(const boost::json::value& value,
                                                  std::string_view root);

// Writes a record as compact JSON text.
template <class T>
[[nodiscard]] std::string encodeRecord(const T& record, KeyOrder order = KeyOrder::declared);

// Builds a JSON value from a record, for documents that embed records.
template <class T>
[[nodiscard]] boost::json::value recordToJSON(const T& record);

}  // namespace tessary::model

// Template definitions live beside the declarations so every record type works.
#include "model/CodecImpl.h"
