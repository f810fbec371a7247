/*
 * Turns described records into JSON text, into boost::json values, and back again, by recursion
 * over member types. decodeValue, writeValue and buildValue each pick a rule with if constexpr.
 * For a described record they fold over its fields() tuple and call decodeField, writeFieldAt or
 * buildFieldAt on each member in turn. Text output and built values share sortedFieldOrder, so
 * KeyOrder::sorted changes only the order in which members are visited, not how each one is coded.
 * The entry points at the end create a fresh context, run one walk and turn its failure state into
 * a DecodeError or an EncodeError.
 */
#pragma once

// The generic decoder and encoder behind Codec.h. Every record is walked by
// its `fields()` table; the member types pick the coding rule:
//   std::string, bool, std::int64_t, double, JSONValue,
//   std::vector<T>, std::map<std::string, T>, described records,
//   std::optional<T> as a member: missing or null is absent, absent is left out;
//   std::optional<T> inside a list or map: a nullable element, null both ways.
// Failures return false and leave the problem in the context; each level adds
// its own path segment while returning, so success pays nothing for paths.

#include <array>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/Field.h"
#include "model/JSONValue.h"

// Included from Codec.h once DecodeError, EncodeError and KeyOrder exist.

namespace tessary::model {
namespace detail {

// Picks the optional rule. The primary template says false and only std::optional matches the
// specialization, so other wrappers fall through to the later branches.
template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// Only std::vector counts as a list; any other container reaches the static_assert.
template <class T>
inline constexpr bool isList = false;
template <class T>
inline constexpr bool isList<std::vector<T>> = true;

// Only maps keyed by std::string count, since JSON object keys are strings; a map with any other
// key type reaches the static_assert.
template <class T>
inline constexpr bool isStringMap = false;
template <class T>
inline constexpr bool isStringMap<std::map<std::string, T>> = true;

// Always false but dependent on its argument, so the static_assert that uses it fires only when a
// branch for an unhandled member type is instantiated, and the error names that type.
template <class>
inline constexpr bool unsupportedMemberType = false;

// Used by buildValue on map keys, which go into the built object directly instead of passing
// through buildString.
[[nodiscard]] bool isValidUTF8(std::string_view text);

// Path segments are added from the innermost member outwards.
void prependKey(std::string& path, std::string_view key);
void prependIndex(std::string& path, std::size_t index);

// ---------------------------------------------------------------- decoding

struct DecodeContext {
    // Filled from the innermost failing member outwards, and stays empty while decoding succeeds.
    std::string path;
    // Set once by fail() where the failure happens; outer levels only add to path.
    std::string problem;

    // Returns false so that callers can write return cx.fail(...), and so decodeField can use it
    // as one arm of a conditional.
    bool fail(std::string_view why) {
        problem = why;
        return false;
    }
};

// Leaf rules for scalars and free-form values; decodeValue routes each matching member type to one
// of them.
bool decodeString(const boost::json::value& in, std::string& out, DecodeContext& cx);
bool decodeBool(const boost::json::value& in, bool& out, DecodeContext& cx);
bool decodeInt(const boost::json::value& in, std::int64_t& out, DecodeContext& cx);
bool decodeDouble(const boost::json::value& in, double& out, DecodeContext& cx);
bool decodeJSONValue(const boost::json::value& in, JSONValue& out, DecodeContext& cx);

// Declared ahead because decodeField calls it, and decodeValue reaches decodeField again for
// nested records.
template <class T>
bool decodeValue(const boost::json::value& in, T& out, DecodeContext& cx);

// Gives an optional an empty value to decode into. Clang 14 takes a nested
// record with default member initializers for one that cannot be default
// constructed while its enclosing record is being defined, and so refuses
// std::optional::emplace(); value-initializing the aggregate avoids the
// trait check. Remove once the fuzz build's clang no longer needs it.
template <class T>
T& emplaced(std::optional<T>& slot) {
    // The assignment also replaces any value left from an earlier use of the record.
    slot = T{};
    return *slot;
}

template <class R, class M>
bool decodeField(const boost::json::object& object, R& record, const Field<R, M>& field,
                 DecodeContext& cx) {
    // Only keys named in the table are looked up, so keys the table does not list are never read.
    const boost::json::value* in = object.if_contains(field.key);
    M& member = record.*field.member;
    bool ok;
    // For an optional member, a missing key and an explicit null both leave it empty, so {} and
    // {"note":null} decode alike.
    if constexpr (isOptional<M>) {
        if (!in || in->is_null()) {
            member.reset();
            return true;
        }
        // A present value is decoded into a fresh optional; a wrong type fails the record instead
        // of leaving the member empty.
        ok = decodeValue(*in, emplaced(member), cx);
    } else {
        // A required member with no key fails with "missing". A required member given null reaches
        // decodeValue and fails by its own type rule.
        ok = in ? decodeValue(*in, member, cx) : cx.fail("missing");
    }
    // The key is prepended only after the inner levels have added theirs, so a path grows from the
    // failing member outwards.
    if (!ok)
        prependKey(cx.path, field.key);
    return ok;
}

template <class T>
bool decodeValue(const boost::json::value& in, T& out, DecodeContext& cx) {
    if constexpr (std::is_same_v<T, std::string>) {
        return decodeString(in, out, cx);
    } else if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(in, out, cx);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return decodeInt(in, out, cx);
    } else if constexpr (std::is_same_v<T, double>) {
        return decodeDouble(in, out, cx);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return decodeJSONValue(in, out, cx);
    } else if constexpr (isOptional<T>) {
        // Only elements of lists and maps get here; members are handled by
        // decodeField, where null means absent rather than a null element.
        if (in.is_null()) {
            out.reset();
            return true;
        }
        return decodeValue(in, emplaced(out), cx);
    } else if constexpr (isList<T>) {
        const auto* array = in.if_array();
        if (!array)
            return cx.fail("expected an array");
        // Clearing and then resizing gives each element a default value to decode into, with
        // nothing kept from earlier contents; an empty array leaves out empty.
        out.clear();
        out.resize(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            // The first bad element stops the loop, and its index goes in front of the element's
            // own path. A missing title in element 3 becomes humans[3].title once the outer key is
            // added.
            if (!decodeValue((*array)[i], out[i], cx)) {
                prependIndex(cx.path, i);
                return false;
            }
        }
        return true;
    } else if constexpr (isStringMap<T>) {
        const auto* object = in.if_object();
        if (!object)
            return cx.fail("expected an object");
        out.clear();
        for (const auto& member : *object) {
            // operator[] default-constructs the element under the JSON key, and the element is
            // then decoded in place.
            auto& slot = out[std::string(member.key())];
            if (!decodeValue(member.value(), slot, cx)) {
                prependKey(cx.path, member.key());
                return false;
            }
        }
        return true;
    } else if constexpr (Described<T>) {
        const auto* object = in.if_object();
        if (!object)
            return cx.fail("expected an object");
        // The && fold decodes fields in table order and stops at the first failure, so the
        // record's later fields stay untouched.
        return std::apply(
            [&](const auto&... field) { return (decodeField(*object, out, field, cx) && ...); },
            T::fields());
    } else {
        static_assert(unsupportedMemberType<T>, "no coding rule for this member type");
    }
}

// ---------------------------------------------------------------- encoding

// Appends compact JSON text to `out`.
struct TextWriter {
    // Grows through the whole walk. On failure encodeRecord returns only path and problem, so
    // partial text is never returned.
    std::string out;
    // Chosen once per call and consulted by every described record at every depth.
    KeyOrder order;
    // Built outwards like the decoding path; problem is set by fail().
    std::string path;
    std::string problem;

    bool fail(std::string_view why) {
        problem = why;
        return false;
    }
    // Writes the name without escaping; keysNeedNoEscaping checks at compile time that every table
    // key allows this.
    void key(std::string_view name) {
        out += '"';
        out.append(name);
        out += "\":";
    }
};

// Scalar writers that can refuse a value. Bools are written inline in writeValue because they
// cannot fail.
bool writeString(TextWriter& w, std::string_view text);
bool writeInt(TextWriter& w, std::int64_t number);
bool writeDouble(TextWriter& w, double number);
bool writeJSON(TextWriter& w, const boost::json::value& value);

template <class T>
bool writeValue(TextWriter& w, const T& value);

// The indices of a record's fields with their keys in byte order, worked out
// once at compile time.
template <class T>
constexpr auto sortedFieldOrder() {
    // fields() is constexpr, so when this runs in a constant expression the keys and the sort are
    // worked out at compile time.
    constexpr auto fields = T::fields();
    constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
    const auto keys = std::apply(
        [](const auto&... field) { return std::array<std::string_view, count>{field.key...}; },
        fields);
    // Starts as the identity, then an insertion sort permutes indices rather than fields. The
    // DesktopAction keys id, label, kind, requiresText, acceptsText, cadence and connectorAction
    // give order {4, 5, 6, 0, 2, 1, 3}.
    std::array<std::size_t, count> order{};
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    // string_view compares bytewise, and the inner loop moves an index only past strictly greater
    // keys, so equal keys keep their table order.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    return order;
}

// Field keys are written without escaping, so they must not need any.
template <class T>
constexpr bool keysNeedNoEscaping() {
    return std::apply(
        [](const auto&... field) {
            // Rejects control characters, the quote, the backslash and any byte of 0x80 or above,
            // which leaves printable ASCII.
            const auto plain = [](std::string_view key) {
                for (const char c : key)
                    if (c < 0x20 || c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 0x80)
                        return false;
                return true;
            };
            return (plain(field.key) && ...);
        },
        T::fields());
}

template <class T, std::size_t I>
bool writeFieldAt(TextWriter& w, const T& record, bool& first) {
    constexpr auto field = std::get<I>(T::fields());
    const auto& member = record.*(field.member);
    using M = std::remove_cvref_t<decltype(member)>;
    // An empty optional member writes nothing, neither key nor null, and leaves first unchanged so
    // that no stray comma appears.
    if constexpr (isOptional<M>) {
        if (!member)
            return true;
    }
    // first is shared by all fields of one object, so commas go only between members that are
    // actually written.
    if (!first)
        w.out += ',';
    first = false;
    w.key(field.key);
    bool ok;
    if constexpr (isOptional<M>) {
        // The optional's content is written directly, so a present member never reaches the branch
        // that writes null.
        ok = writeValue(w, *member);
    } else {
        ok = writeValue(w, member);
    }
    if (!ok)
        prependKey(w.path, field.key);
    return ok;
}

template <class T, std::size_t... I>
bool writeFields(TextWriter& w, const T& record, std::index_sequence<I...>) {
    static_assert(keysNeedNoEscaping<T>(), "a field key would need escaping");
    bool first = true;
    if (w.order == KeyOrder::sorted) {
        // static constexpr gives one permutation per record type; order[I] turns the I-th position
        // in byte order into that field's table index.
        static constexpr auto order = sortedFieldOrder<T>();
        return (writeFieldAt<T, order[I]>(w, record, first) && ...);
    }
    // In both orders the && fold stops writing at the first failing field.
    return (writeFieldAt<T, I>(w, record, first) && ...);
}

template <class T>
bool writeValue(TextWriter& w, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return writeString(w, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.out += value ? "true" : "false";
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return writeInt(w, value);
    } else if constexpr (std::is_same_v<T, double>) {
        return writeDouble(w, value);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return writeJSON(w, value.json());
    } else if constexpr (isOptional<T>) {
        if (!value) {
            w.out += "null";
            return true;
        }
        return writeValue(w, *value);
    } else if constexpr (isList<T>) {
        w.out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i)
                w.out += ',';
            if (!writeValue(w, value[i])) {
                prependIndex(w.path, i);
                return false;
            }
        }
        w.out += ']';
        return true;
    } else if constexpr (isStringMap<T>) {
        // std::map already orders its keys bytewise, so both key orders agree.
        w.out += '{';
        bool first = true;
        for (const auto& [key, element] : value) {
            if (!first)
                w.out += ',';
            first = false;
            // writeString escapes the key and may refuse it. ':' is appended before the check
            // because text from a failed write is discarded along with w.out.
            bool ok = writeString(w, key);
            w.out += ':';
            // A bad key and a bad element both stop here, and the key leads the path either way.
            if (!ok || !writeValue(w, element)) {
                prependKey(w.path, key);
                return false;
            }
        }
        w.out += '}';
        return true;
    } else if constexpr (Described<T>) {
        w.out += '{';
        constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
        // The braces come from here and the members from writeFields, so a record with every
        // optional absent is written as {}.
        if (!writeFields(w, value, std::make_index_sequence<count>{}))
            return false;
        w.out += '}';
        return true;
    } else {
        static_assert(unsupportedMemberType<T>, "no coding rule for this member type");
    }
}

// ------------------------------------------------- building a JSON value

struct ValueBuilder {
    // Built objects are filled in this order, and boost::json::object keeps insertion order, so
    // serializing one later preserves it.
    KeyOrder order;
    std::string path;
    std::string problem;

    bool fail(std::string_view why) {
        problem = why;
        return false;
    }
};

// Only strings, doubles, free-form values and map keys can fail while building; bools and integers
// are assigned directly.
bool buildString(ValueBuilder& b, const std::string& text, boost::json::value& out);
bool buildDouble(ValueBuilder& b, double number, boost::json::value& out);
bool buildJSON(ValueBuilder& b, const boost::json::value& in, boost::json::value& out);

template <class T>
bool buildValue(ValueBuilder& b, const T& value, boost::json::value& out);

template <class T, std::size_t I>
bool buildFieldAt(ValueBuilder& b, const T& record, boost::json::object& object) {
    constexpr auto field = std::get<I>(T::fields());
    const auto& member = record.*(field.member);
    using M = std::remove_cvref_t<decltype(member)>;
    bool ok;
    if constexpr (isOptional<M>) {
        if (!member)
            return true;
        // object[field.key] inserts the key before its value is built, so a failure leaves a
        // partial entry. recordToJSON then drops the whole value.
        ok = buildValue(b, *member, object[field.key]);
    } else {
        ok = buildValue(b, member, object[field.key]);
    }
    if (!ok)
        prependKey(b.path, field.key);
    return ok;
}

template <class T, std::size_t... I>
bool buildFields(ValueBuilder& b, const T& record, boost::json::object& object,
                 std::index_sequence<I...>) {
    if (b.order == KeyOrder::sorted) {
        // The same compile-time permutation as for text, so sorted text and a sorted built value
        // visit fields alike.
        static constexpr auto order = sortedFieldOrder<T>();
        return (buildFieldAt<T, order[I]>(b, record, object) && ...);
    }
    return (buildFieldAt<T, I>(b, record, object) && ...);
}

template <class T>
bool buildValue(ValueBuilder& b, const T& value, boost::json::value& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        return buildString(b, value, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        return buildDouble(b, value, out);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return buildJSON(b, value.json(), out);
    } else if constexpr (isOptional<T>) {
        if (!value) {
            out = nullptr;
            return true;
        }
        return buildValue(b, *value, out);
    } else if constexpr (isList<T>) {
        // emplace_array replaces whatever out held; resize creates null elements that buildValue
        // then overwrites one by one.
        auto& array = out.emplace_array();
        array.resize(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!buildValue(b, value[i], array[i])) {
                prependIndex(b.path, i);
                return false;
            }
        }
        return true;
    } else if constexpr (isStringMap<T>) {
        auto& object = out.emplace_object();
        object.reserve(value.size());
        for (const auto& [key, element] : value) {
            // Map keys skip buildString, so their UTF-8 check happens here; the bad key becomes
            // the innermost segment of the path.
            if (!isValidUTF8(key)) {
                b.fail("not valid UTF-8");
                prependKey(b.path, key);
                return false;
            }
            if (!buildValue(b, element, object[key])) {
                prependKey(b.path, key);
                return false;
            }
        }
        return true;
    } else if constexpr (Described<T>) {
        auto& object = out.emplace_object();
        constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
        // Reserves room for every field, although absent optionals add no entry.
        object.reserve(count);
        return buildFields(b, value, object, std::make_index_sequence<count>{});
    } else {
        static_assert(unsupportedMemberType<T>, "no coding rule for this member type");
    }
}

}  // namespace detail

template <class T>
Result<T, DecodeError> decodeRecord(const boost::json::value& value, std::string_view root) {
    // Value-initialized so that members not set by decoding have defined values; on failure the
    // partly filled record is dropped.
    T record{};
    detail::DecodeContext cx;
    if (!detail::decodeValue(value, record, cx)) {
        // root goes in front of everything, so root snapshot and inner path humans[3].title give
        // snapshot.humans[3].title.
        if (!root.empty())
            detail::prependKey(cx.path, root);
        return Failure{DecodeError{std::move(cx.path), std::move(cx.problem)}};
    }
    return record;
}

template <class T>
Result<std::string, EncodeError> encodeRecord(const T& record, KeyOrder order) {
    // Starts with empty text, path and problem; only the order comes from the caller.
    detail::TextWriter w{{}, order, {}, {}};
    if (!detail::writeValue(w, record))
        return Failure{EncodeError{std::move(w.path), std::move(w.problem)}};
    return std::move(w.out);
}

template <class T>
Result<boost::json::value, EncodeError> recordToJSON(const T& record, KeyOrder order) {
    detail::ValueBuilder b{order, {}, {}};
    // On failure out may hold a partly built tree; only path and problem leave this function.
    boost::json::value out;
    if (!detail::buildValue(b, record, out))
        return Failure{EncodeError{std::move(b.path), std::move(b.problem)}};
    return out;
}

}  // namespace tessary::model
