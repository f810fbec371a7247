/*
 * Builds the newline-ended JSON request line from the caller's string fields, and makes fresh
 * random request ids through GLib.
 */
#include "bridge/RequestLine.h"

#include <glib.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "model/Codec.h"

namespace tessary::bridge {

Result<std::string, RequestLineError> encodeRequestLine(
    const std::string& id, const std::string& method,
    const std::map<std::string, std::string>& fields) {
    boost::json::object object;
    object.reserve(fields.size() + 2);
    for (const auto& [name, value] : fields) {
        // The name is checked before the value, so a bad name fails with an empty field and the
        // error names a field only when its name itself could be written.
        if (!model::isValidUTF8(name)) {
            return Failure{RequestLineError{}};
        }
        if (!model::isValidUTF8(value)) {
            return Failure{RequestLineError{name}};
        }
        object[name] = value;
    }
    // Set after the loop, so a caller field named "id" or "method" is overwritten here.
    object["id"] = id;
    object["method"] = method;
    std::string line = boost::json::serialize(object);
    line += '\n';
    return line;
}

std::string newRequestId() {
    // GLib allocates the text, so it is copied into the std::string and then freed with g_free.
    gchar* text = g_uuid_string_random();
    std::string id(text);
    g_free(text);
    return id;
}

}  // namespace tessary::bridge
