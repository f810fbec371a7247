// Feeds arbitrary bytes to the settings file's reader as a whole file, then
// writes one key and reads the file again, as an instance of the app does
// when it saves one setting. Nothing may be lost: a file that reads must
// still read after the write, hold every member it held before with the same
// text and the same value, hold the written key as written, and never be
// replaced by text that does not read. A value refused for writing must
// leave the document as it was.

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/SettingsDocument.h"

namespace {

using tessary::platform::SettingsDocument;
namespace json = boost::json;

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Boost.JSON 1.81 does not round every decimal to the nearest double, and
// which neighbour it picks can depend on the text around the number; values
// read from the same number text may thus be a few units in the last place
// apart. Members are compared by their text below, values this way.
bool sameValue(const json::value& a, const json::value& b) {
    if (a.is_double() && b.is_double()) {
        double x = a.get_double();
        const double y = b.get_double();
        for (int step = 0; step < 4 && x != y; ++step)
            x = std::nextafter(x, y);
        return x == y;
    }
    if (a.is_array() && b.is_array()) {
        const auto& left = a.get_array();
        const auto& right = b.get_array();
        return std::equal(left.begin(), left.end(), right.begin(), right.end(), sameValue);
    }
    if (a.is_object() && b.is_object()) {
        const auto& left = a.get_object();
        const auto& right = b.get_object();
        return left.size() == right.size() &&
               std::all_of(left.begin(), left.end(), [&](const auto& member) {
                   const auto* other = right.if_contains(member.key());
                   return other != nullptr && sameValue(member.value(), *other);
               });
    }
    return a == b;
}

// Checks that `after` holds every member of `before` apart from `key` with
// the same text, in the same order.
void expectKept(const SettingsDocument& before, const SettingsDocument& after, std::string_view key,
                std::string_view text) {
    SettingsDocument left = before;
    SettingsDocument right = after;
    left.erase(key);
    right.erase(key);
    if (!(left == right))
        fault("a member was lost or changed", text);
}

void writeAndReadBack(const SettingsDocument& read, const json::object& parsed,
                      std::string_view key, const json::value& value, std::string_view input) {
    SettingsDocument written = read;
    const auto set = written.set(key, value);
    if (!set) {
        if (!(written == read))
            fault("a refused value changed the document", input);
        return;
    }
    const std::string text = written.text();
    const auto again = SettingsDocument::parse(text);
    if (!again)
        fault("the written file does not read", text);
    if (!(*again == written))
        fault("the written file reads differently", text);
    const auto found = again->find(key);
    if (!found || !sameValue(*found, value))
        fault("the written key does not read back", text);
    json::error_code error;
    const auto whole = json::parse(text, error);
    if (error || !whole.is_object() || whole.get_object().size() < parsed.size())
        fault("the written file is not a JSON object holding every key", text);
    expectKept(read, *again, key, text);
    // A document with nothing changed writes the same text again.
    if (SettingsDocument::parse(again->text()) != again || again->text() != text)
        fault("writing is not stable", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto read = SettingsDocument::parse(input);
    json::error_code error;
    const auto parsed = json::parse(input, error);
    const bool isObject = !error && parsed.is_object();
    if (read.has_value() != isObject)
        fault("the reader and the parser disagree on the file", input);
    if (!read)
        return 0;
    const auto& object = parsed.get_object();

    // Each member's value as the app reads it equals the parser's, unless
    // the reader declines it (a number beyond a double's range).
    for (const auto& member : object) {
        const auto found = read->find(member.key());
        if (found && !sameValue(*found, member.value()))
            fault("a member reads differently", input);
        if (!found && !read->contains(member.key()))
            fault("a member is missing", input);
    }

    // Write a new key, then overwrite each existing key with a value taken
    // from the file itself (which may be one that cannot be written back).
    writeAndReadBack(*read, object, "Tessary.fuzz", json::value(true), input);
    for (const auto& member : object)
        writeAndReadBack(*read, object, member.key(), member.value(), input);
    if (!object.empty()) {
        const auto& first = *object.begin();
        writeAndReadBack(*read, object, "Tessary.copy", first.value(), input);
        SettingsDocument erased = *read;
        erased.erase(first.key());
        const auto back = SettingsDocument::parse(erased.text());
        if (!back || back->contains(first.key()))
            fault("an erased key is still there", input);
    }
    return 0;
}
