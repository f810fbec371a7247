#include "model/JSONValue.h"

namespace tessary::model {

namespace {

boost::json::value normalized(const boost::json::value& in) {
    switch (in.kind()) {
        case boost::json::kind::int64:
            return static_cast<double>(in.get_int64());
        case boost::json::kind::uint64:
            return static_cast<double>(in.get_uint64());
        case boost::json::kind::array: {
            boost::json::array out;
            out.reserve(in.get_array().size());
            for (const auto& element : in.get_array())
                out.push_back(normalized(element));
            return out;
        }
        case boost::json::kind::object: {
            boost::json::object out;
            out.reserve(in.get_object().size());
            for (const auto& member : in.get_object())
                out[member.key()] = normalized(member.value());
            return out;
        }
        default:
            return in;
    }
}

}  // namespace

// A value keeps the memory pool it was made in, and a copy shares its
// source's pool; a parse's pool may go away long before the record that holds
// this value. The content is moved into the default pool, where arrays and
// objects are already built, so nothing of the source's pool is kept.
JSONValue::JSONValue(const boost::json::value& value)
    : value_(normalized(value), boost::json::storage_ptr()) {}

JSONValue::Kind JSONValue::kind() const {
    switch (value_.kind()) {
        case boost::json::kind::string:
            return Kind::string;
        case boost::json::kind::bool_:
            return Kind::boolean;
        case boost::json::kind::object:
            return Kind::object;
        case boost::json::kind::array:
            return Kind::array;
        case boost::json::kind::null:
            return Kind::null;
        default:
            return Kind::number;
    }
}

std::optional<JSONValue> JSONValue::member(std::string_view key) const {
    const auto* object = value_.if_object();
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    if (found == object->end())
        return std::nullopt;
    return JSONValue(found->value());
}

namespace {

// Boost.JSON's own object comparison copies every member it visits, so
// comparing nested objects costs the square of their depth; this one only
// reads.
bool sameContent(const boost::json::value& a, const boost::json::value& b) {
    if (a.is_number() && b.is_number())
        return a.to_number<double>() == b.to_number<double>();
    if (a.kind() != b.kind())
        return false;
    if (const auto* array = a.if_array()) {
        const auto& other = b.get_array();
        if (array->size() != other.size())
            return false;
        for (std::size_t i = 0; i < array->size(); ++i)
            if (!sameContent((*array)[i], other[i]))
                return false;
        return true;
    }
    if (const auto* object = a.if_object()) {
        const auto& other = b.get_object();
        if (object->size() != other.size())
            return false;
        for (const auto& member : *object) {
            const auto found = other.find(member.key());
            if (found == other.end() || !sameContent(member.value(), found->value()))
                return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

bool operator==(const JSONValue& a, const JSONValue& b) {
    return sameContent(a.value_, b.value_);
}

}  // namespace tessary::model
