#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary::engine {

// A 64-bit FNV-1a hash. It is stable across runs and machines, which is all
// the engine needs for snapshot tags and folder keys; it is not a defence
// against anyone choosing colliding input on purpose.
[[nodiscard]] std::uint64_t stableHash(std::string_view text);

// The hash as 16 lower-case hexadecimal digits.
[[nodiscard]] std::string stableHashText(std::string_view text);

// A short key naming a project folder in ids and under TESSARY_HOME, so two
// folders with the same name never share files or item ids.
[[nodiscard]] std::string projectKey(std::string_view root);

// A lower-case canonical UUID derived from the text, for demo conversation
// ids that must look like real ones and stay the same on every snapshot.
[[nodiscard]] std::string stableUUID(std::string_view text);

}  // namespace tessary::engine
