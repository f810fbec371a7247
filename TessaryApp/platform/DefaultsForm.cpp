/*
 * Converts byte strings and dictionaries to and from the JSON shapes of the defaults store. An
 * object with exactly one reserved member marks each special form.
 */
#include "platform/DefaultsForm.h"

#include <glib.h>

#include <string_view>

namespace tessary::platform::form {

namespace {

constexpr std::string_view dataKey = "$data";
constexpr std::string_view dictionaryKey = "$dictionary";

// g_base64_decode skips characters outside the alphabet, so a damaged value
// would decode to different bytes instead of failing; check the text first.
bool isCanonicalBase64(std::string_view text) {
    // Example: "QQ==" passes, while "Q=Q=" fails because everything from the first '=' must be
    // exactly "=" or "==". Empty text passes with nothing to check.
    if (text.size() % 4 != 0) {
        return false;
    }
    const std::size_t body = text.find_first_of('=');
    if (body != std::string_view::npos) {
        const std::string_view padding = text.substr(body);
        if (padding != "=" && padding != "==") {
            return false;
        }
    }
    for (const char c : text.substr(0, body)) {
        const bool ok = g_ascii_isalnum(c) || c == '+' || c == '/';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A wrapper counts only when the object has exactly one member, so {"$data": "QQ==", "x": 1} is an
// ordinary dictionary.
const boost::json::value* soleMember(const boost::json::object& object, std::string_view key) {
    if (object.size() != 1) {
        return nullptr;
    }
    return object.if_contains(key);
}

}  // namespace

boost::json::value encodeData(const Bytes& bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    boost::json::object wrapper;
    wrapper[dataKey] = text;
    g_free(text);
    return wrapper;
}

std::optional<Bytes> decodeData(const boost::json::value& value) {
    const auto* object = value.if_object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const auto* member = soleMember(*object, dataKey);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    const std::string encoded(member->get_string());
    if (!isCanonicalBase64(encoded)) {
        return std::nullopt;
    }
    // Empty text decodes to empty bytes without calling g_base64_decode.
    if (encoded.empty()) {
        return Bytes{};
    }
    gsize length = 0;
    guchar* raw = g_base64_decode(encoded.c_str(), &length);
    Bytes bytes(raw, raw + length);
    g_free(raw);
    return bytes;
}

boost::json::value encodeDictionary(const boost::json::object& dictionary) {
    // Example: {"$data": "x"} is stored as {"$dictionary": {"$data": "x"}}, and decodeDictionary
    // unwraps it back.
    const bool looksWrapped = dictionary.size() == 1 &&
                              (dictionary.contains(dataKey) || dictionary.contains(dictionaryKey));
    if (!looksWrapped) {
        return dictionary;
    }
    boost::json::object wrapper;
    wrapper[dictionaryKey] = dictionary;
    return wrapper;
}

std::optional<boost::json::object> decodeDictionary(const boost::json::value& value) {
    const auto* object = value.if_object();
    if (object == nullptr) {
        return std::nullopt;
    }
    if (const auto* inner = soleMember(*object, dictionaryKey); inner != nullptr) {
        // A sole $dictionary member that is not an object cannot come from encodeDictionary, so it
        // decodes to nothing.
        if (!inner->is_object()) {
            return std::nullopt;
        }
        return inner->get_object();
    }
    // The data wrapper is data, never a dictionary.
    if (soleMember(*object, dataKey) != nullptr) {
        return std::nullopt;
    }
    return *object;
}

}  // namespace tessary::platform::form
