#pragma once

// One description of a record's members drives both its decoding and its
// encoding: each record lists its fields once, as (JSON key, member) pairs,
// in a static `fields()` function. Required members are plain values;
// optional members are std::optional and are left out when absent.

#include <string_view>
#include <tuple>

namespace tessary::model {

template <class Record, class T>
struct Field {
    std::string_view key;
    T Record::*member;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view key, T Record::*member) {
    return {key, member};
}

// True for the record types of the model: they describe their fields.
template <class T>
concept Described = requires {
    T::fields();
};

}  // namespace tessary::model
