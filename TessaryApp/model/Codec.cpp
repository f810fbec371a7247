/*
 * Converts between JSON text, boost::json trees and typed fields. It validates UTF-8, escapes
 * strings and checks number ranges along the way. Failures record a problem at the innermost
 * level, and each enclosing array or object then prepends its index or key as the recursion
 * unwinds, which builds a path such as "[0].a". Writers append text to `TextWriter::out`, while
 * builders copy values into a new boost::json tree. Both visit object members through
 * `sortedMembers` when `KeyOrder::sorted` is asked for. `decodeResponseLine` parses one line with
 * a nesting limit and hands the tree to `decodeRecord`.
 */
#include "model/Codec.h"

#include <algorithm>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessary::model {

namespace detail {

namespace {

// -------------------------------------------------------------- UTF-8

// What a lead byte allows: the sequence length and the range of the second
// byte, which is where overlong forms, surrogates and code points past
// U+10FFFF are ruled out (RFC 3629, section 4).
struct LeadByte {
    unsigned char length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

struct LeadRange {
    unsigned char first;
    unsigned char last;
    LeadByte lead;
};

constexpr LeadRange leadRanges[] = {
    {0xC2, 0xDF, {2, 0x80, 0xBF}}, {0xE0, 0xE0, {3, 0xA0, 0xBF}}, {0xE1, 0xEC, {3, 0x80, 0xBF}},
    {0xED, 0xED, {3, 0x80, 0x9F}}, {0xEE, 0xEF, {3, 0x80, 0xBF}}, {0xF0, 0xF0, {4, 0x90, 0xBF}},
    {0xF1, 0xF3, {4, 0x80, 0xBF}}, {0xF4, 0xF4, {4, 0x80, 0x8F}},
};

// A byte in no range gets length 0, which `sequenceLength` treats as invalid.
constexpr LeadByte leadByte(unsigned char c) {
    for (const auto& range : leadRanges)
        if (c >= range.first && c <= range.last)
            return range.lead;
    return {0, 0, 0};
}

// The length of the valid multi-byte sequence at `p`, or 0.
std::size_t sequenceLength(const unsigned char* p, std::size_t remaining) {
    const LeadByte lead = leadByte(p[0]);
    // The length check comes before any read past `p[0]`, so a sequence cut short at the end of
    // the text is rejected without reading beyond it.
    if (lead.length == 0 || remaining < lead.length)
        return 0;
    if (p[1] < lead.secondLow || p[1] > lead.secondHigh)
        return 0;
    // After the second byte, each remaining byte only has to be a continuation byte (top bits 10).
    for (std::size_t i = 2; i < lead.length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return lead.length;
}

// How a byte is written inside a JSON string.
enum class ByteClass : unsigned char { plain, escaped, multiByte };

// Built once at compile time, so classifying a byte is a single table lookup.
constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (std::size_t c = 0; c < 256; ++c)
        classes[c] = c < 0x20 || c == '"' || c == '\\' ? ByteClass::escaped
                     : c >= 0x80                       ? ByteClass::multiByte
                                                       : ByteClass::plain;
    return classes;
}();

void appendEscape(std::string& out, unsigned char c) {
    static constexpr std::string_view named[] = {{"\\b", 2},     {"\\t", 2}, {"\\n", 2},
                                                 {"\\u000b", 6}, {"\\f", 2}, {"\\r", 2}};
    if (c == '"') {
        out += "\\\"";
    } else if (c == '\\') {
        out += "\\\\";
    } else if (c >= '\b' && c <= '\r') {
        out += named[c - '\b'];
    } else {
        static constexpr char hex[] = "0123456789abcdef";
        const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(code, sizeof code);
    }
}

// -------------------------------------------------------------- numbers

constexpr double twoTo63 = 9223372036854775808.0;

bool isJSONNumber(const boost::json::value& in) {
    return in.is_int64() || in.is_uint64() || in.is_double();
}

// Finds the first number in a free-form value that a double cannot hold
// (the parser reads 1e400 as infinity); records its path.
bool checkFinite(const boost::json::value& in, DecodeContext& cx) {
    if (const auto* number = in.if_double()) {
        return std::isfinite(*number) || cx.fail("number out of range");
    }
    if (const auto* array = in.if_array()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!checkFinite((*array)[i], cx)) {
                prependIndex(cx.path, i);
                return false;
            }
        }
    } else if (const auto* object = in.if_object()) {
        for (const auto& member : *object) {
            if (!checkFinite(member.value(), cx)) {
                prependKey(cx.path, member.key());
                return false;
            }
        }
    }
    return true;
}

template <class Number>
void appendNumber(std::string& out, Number number) {
    char buffer[32];
    // Thirty-two bytes hold the shortest round-trip form of any finite double and any 64-bit
    // integer, so the buffer does not overflow.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out.append(buffer, end);
}

// Object members in byte order of their keys, for KeyOrder::sorted.
std::vector<const boost::json::key_value_pair*> sortedMembers(const boost::json::object& object) {
    std::vector<const boost::json::key_value_pair*> members;
    members.reserve(object.size());
    for (const auto& member : object)
        members.push_back(&member);
    // The vector holds pointers into `object`, so it is valid only while that object is unchanged.
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return a->key() < b->key(); });
    return members;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        // ASCII bytes are accepted one at a time; only bytes of 0x80 and above need a sequence
        // check.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(p + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// A key is joined to a following key with a dot and to a following index with nothing. For
// example, "b" before "c" gives "b.c", and "b" before "[2]" gives "b[2]".
void prependKey(std::string& path, std::string_view key) {
    if (path.empty()) {
        path = key;
    } else if (path.front() == '[') {
        path.insert(0, key);
    } else {
        path.insert(0, 1, '.');
        path.insert(0, key);
    }
}

// An index before a key takes a trailing dot. For example, in [{"a":1e400}] the object level gives
// "a", and then index 0 turns it into "[0].a".
void prependIndex(std::string& path, std::size_t index) {
    std::string segment = "[" + std::to_string(index) + "]";
    if (!path.empty() && path.front() != '[')
        segment += '.';
    path.insert(0, segment);
}

// ---------------------------------------------------------------- decoding

bool decodeString(const boost::json::value& in, std::string& out, DecodeContext& cx) {
    const auto* text = in.if_string();
    if (!text)
        return cx.fail("expected a string");
    out.assign(text->data(), text->size());
    return true;
}

bool decodeBool(const boost::json::value& in, bool& out, DecodeContext& cx) {
    const auto* flag = in.if_bool();
    if (!flag)
        return cx.fail("expected true or false");
    out = *flag;
    return true;
}

bool decodeInt(const boost::json::value& in, std::int64_t& out, DecodeContext& cx) {
    if (const auto* number = in.if_int64()) {
        out = *number;
        return true;
    }
    if (const auto* number = in.if_uint64()) {
        // Values above the int64 maximum are rejected rather than wrapped.
        if (*number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return cx.fail("integer out of range");
        out = static_cast<std::int64_t>(*number);
        return true;
    }
    if (const auto* number = in.if_double()) {
        // A number written with a fraction or exponent still counts when its
        // value is integral: 3.0 and 1e2 are the integers 3 and 100.
        if (std::isfinite(*number) && std::trunc(*number) != *number)
            return cx.fail("expected an integer");
        // The valid range is [-2^63, 2^63): -2^63 converts exactly, but 2^63 does not fit.
        // Infinity passes the integral test above but fails here, and the negated form also
        // rejects NaN.
        if (!(*number >= -twoTo63 && *number < twoTo63))
            return cx.fail("integer out of range");
        out = static_cast<std::int64_t>(*number);
        return true;
    }
    return cx.fail("expected an integer");
}

bool decodeDouble(const boost::json::value& in, double& out, DecodeContext& cx) {
    if (const auto* number = in.if_double()) {
        if (!std::isfinite(*number))
            return cx.fail("number out of range");
        out = *number;
        return true;
    }
    if (!isJSONNumber(in))
        return cx.fail("expected a number");
    // Integer kinds are converted to double, so values beyond 2^53 may round.
    out = in.to_number<double>();
    return true;
}

bool decodeJSONValue(const boost::json::value& in, JSONValue& out, DecodeContext& cx) {
    // The whole tree is checked before anything is copied, so `out` is left untouched on failure.
    if (!checkFinite(in, cx))
        return false;
    out = JSONValue(in);
    return true;
}

// ---------------------------------------------------------------- encoding

bool writeString(TextWriter& w, std::string_view text) {
    std::string& out = w.out;
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t start = 0;
    std::size_t i = 0;
    for (;;) {
        // Most text is plain ASCII; a tight loop over it is where encoding
        // spends its time, so the rarer classes wait outside it.
        while (i < n && byteClasses[p[i]] == ByteClass::plain)
            ++i;
        if (i == n)
            break;
        // A valid multi-byte sequence stays in the pending run and is copied unescaped together
        // with the plain bytes around it.
        if (byteClasses[p[i]] == ByteClass::multiByte) {
            const std::size_t length = sequenceLength(p + i, n - i);
            if (length == 0)
                return w.fail("not valid UTF-8");
            i += length;
            continue;
        }
        // The pending run is flushed before the escape, so the output keeps the input's order.
        out.append(text.data() + start, i - start);
        appendEscape(out, p[i]);
        start = ++i;
    }
    out.append(text.data() + start, n - start);
    out += '"';
    return true;
}

bool writeInt(TextWriter& w, std::int64_t number) {
    appendNumber(w.out, number);
    return true;
}

bool writeDouble(TextWriter& w, double number) {
    if (!std::isfinite(number))
        return w.fail("not a finite number");
    // -0 and 0 are the same value; one spelling keeps equal content equal text.
    appendNumber(w.out, number == 0 ? 0.0 : number);
    return true;
}

bool writeJSON(TextWriter& w, const boost::json::value& value) {
    switch (value.kind()) {
        case boost::json::kind::null:
            w.out += "null";
            return true;
        case boost::json::kind::bool_:
            w.out += value.get_bool() ? "true" : "false";
            return true;
        case boost::json::kind::int64:
            return writeInt(w, value.get_int64());
        // Written directly rather than through `writeInt`, which takes int64 and could not hold
        // values above its maximum.
        case boost::json::kind::uint64:
            appendNumber(w.out, value.get_uint64());
            return true;
        case boost::json::kind::double_:
            return writeDouble(w, value.get_double());
        case boost::json::kind::string:
            return writeString(w, value.get_string());
        case boost::json::kind::array: {
            const auto& array = value.get_array();
            w.out += '[';
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (i)
                    w.out += ',';
                if (!writeJSON(w, array[i])) {
                    prependIndex(w.path, i);
                    return false;
                }
            }
            w.out += ']';
            return true;
        }
        case boost::json::kind::object: {
            const auto& object = value.get_object();
            const auto writeMember = [&w](const boost::json::key_value_pair& member) {
                // The colon is appended even after a bad key; `encodeJSON` discards the partial
                // text on failure, and only the path and problem are used.
                bool ok = writeString(w, member.key());
                w.out += ':';
                if (ok && writeJSON(w, member.value()))
                    return true;
                prependKey(w.path, member.key());
                return false;
            };
            w.out += '{';
            bool first = true;
            const auto next = [&] {
                if (!first)
                    w.out += ',';
                first = false;
            };
            if (w.order == KeyOrder::sorted) {
                for (const auto* member : sortedMembers(object)) {
                    next();
                    if (!writeMember(*member))
                        return false;
                }
            } else {
                for (const auto& member : object) {
                    next();
                    if (!writeMember(member))
                        return false;
                }
            }
            w.out += '}';
            return true;
        }
    }
    // Reached only for a kind that none of the cases above handles.
    return w.fail("unknown JSON kind");
}

bool buildString(ValueBuilder& b, const std::string& text, boost::json::value& out) {
    if (!isValidUTF8(text))
        return b.fail("not valid UTF-8");
    out = text;
    return true;
}

bool buildDouble(ValueBuilder& b, double number, boost::json::value& out) {
    if (!std::isfinite(number))
        return b.fail("not a finite number");
    // Normalizes -0 to 0, as `writeDouble` does, so equal values give equal trees.
    out = number == 0 ? 0.0 : number;
    return true;
}

bool buildJSON(ValueBuilder& b, const boost::json::value& in, boost::json::value& out) {
    switch (in.kind()) {
        case boost::json::kind::double_:
            return buildDouble(b, in.get_double(), out);
        case boost::json::kind::string:
            if (!isValidUTF8(in.get_string()))
                return b.fail("not valid UTF-8");
            out = in;
            return true;
        case boost::json::kind::array: {
            const auto& array = in.get_array();
            auto& copy = out.emplace_array();
            // The array is sized first so that each element is built in place in its slot.
            copy.resize(array.size());
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (!buildJSON(b, array[i], copy[i])) {
                    prependIndex(b.path, i);
                    return false;
                }
            }
            return true;
        }
        case boost::json::kind::object: {
            const auto& object = in.get_object();
            auto& copy = out.emplace_object();
            copy.reserve(object.size());
            const auto buildMember = [&](const boost::json::key_value_pair& member) {
                // `copy[member.key()]` inserts the key before its value is built, so a failure
                // leaves a partly built `out`.
                if (isValidUTF8(member.key()) && buildJSON(b, member.value(), copy[member.key()]))
                    return true;
                // `isValidUTF8` records no problem, so a bad key gets its text here; a failure
                // inside the value has already set one.
                if (b.problem.empty())
                    b.fail("not valid UTF-8");
                prependKey(b.path, member.key());
                return false;
            };
            if (b.order == KeyOrder::sorted) {
                for (const auto* member : sortedMembers(object))
                    if (!buildMember(*member))
                        return false;
            } else {
                for (const auto& member : object)
                    if (!buildMember(member))
                        return false;
            }
            return true;
        }
        // Null, bool, int64 and uint64 values need no check and are copied unchanged.
        default:
            out = in;
            return true;
    }
}

}  // namespace detail

namespace {

struct ParseErrorText {
    boost::json::error code;
    std::string_view text;
};

// Words for the parse failures a reply line can meet; others keep Boost's.
constexpr ParseErrorText parseErrorTexts[] = {
    {boost::json::error::syntax, "not valid JSON (or not valid UTF-8)"},
    {boost::json::error::extra_data, "more text after the JSON value"},
    {boost::json::error::incomplete, "the JSON value is incomplete"},
    {boost::json::error::exponent_overflow, "a number's exponent is too large"},
    {boost::json::error::illegal_leading_surrogate, "a \\u escape is a lone UTF-16 surrogate"},
    {boost::json::error::illegal_trailing_surrogate, "a \\u escape is a lone UTF-16 surrogate"},
};

std::string describeParseError(const boost::system::error_code& ec, std::size_t offset) {
    // The depth failure states the limit; the table below then replaces Boost's message for the
    // listed codes. For example, trailing text at byte 12 reads "more text after the JSON value at
    // byte 12".
    std::string text =
        ec == boost::json::error::too_deep
            ? "nested deeper than " + std::to_string(maxNestingDepth) + " arrays and objects"
            : ec.message();
    for (const auto& known : parseErrorTexts)
        if (ec == known.code)
            text = known.text;
    return text + " at byte " + std::to_string(offset);
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    return detail::isValidUTF8(text);
}

Result<DesktopResponse, DecodeError> decodeResponseLine(std::string_view line) {
    // The parsed tree lives only until the records are built; a monotonic
    // resource hands out its memory quickly and frees it all at once.
    boost::json::monotonic_resource resource;
    boost::json::parse_options options;
    options.max_depth = maxNestingDepth;
    boost::json::parser parser(boost::json::storage_ptr(), options);
    // The parser is reset onto the local resource, so the tree's memory lives in `resource`. The
    // released value must therefore be used before this function returns, which `decodeRecord`
    // does.
    parser.reset(&resource);
    boost::system::error_code ec;
    // The count of bytes consumed is where parsing stopped, and it becomes the error's byte
    // offset.
    const std::size_t used = parser.write(line.data(), line.size(), ec);
    if (ec)
        return Failure{DecodeError{"line", describeParseError(ec, used)}};
    const boost::json::value value = parser.release();
    return decodeRecord<DesktopResponse>(value, "");
}

Result<std::string, EncodeError> encodeJSON(const boost::json::value& value, KeyOrder order) {
    detail::TextWriter w{{}, order, {}, {}};
    // On failure the partly written text is dropped; only the path and problem are returned.
    if (!detail::writeJSON(w, value))
        return Failure{EncodeError{std::move(w.path), std::move(w.problem)}};
    return std::move(w.out);
}

}  // namespace tessary::model
