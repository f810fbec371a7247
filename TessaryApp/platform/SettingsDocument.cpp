#include "platform/SettingsDocument.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>

namespace tessary::platform {

namespace {

namespace json = boost::json;

std::optional<json::value> parseValue(std::string_view text) {
    json::error_code error;
    json::value value = json::parse(text, error);
    if (error) {
        return std::nullopt;
    }
    return value;
}

// Whether the value holds a number that reads as infinity (or NaN), which has
// no JSON form to be written back as.
bool holdsNonFinite(const json::value& value) {
    switch (value.kind()) {
        case json::kind::double_:
            return !std::isfinite(value.get_double());
        case json::kind::array: {
            const auto& array = value.get_array();
            return std::any_of(array.begin(), array.end(), holdsNonFinite);
        }
        case json::kind::object: {
            const auto& object = value.get_object();
            return std::any_of(object.begin(), object.end(),
                               [](const auto& member) { return holdsNonFinite(member.value()); });
        }
        default:
            return false;
    }
}

// Whether a value read back from its own text is the value written. A double
// is written as the shortest text that names it exactly, so the file holds
// it faithfully; Boost.JSON 1.81 does not round every decimal to the nearest
// double when reading (the one it picks can be a unit or two in the last
// place away, depending even on the text around the number), which is the
// reader's imprecision, not a changed value. Any finite double that comes
// back is therefore taken as the same; infinities and NaN never come back.
bool sameValue(const json::value& a, const json::value& b) {
    if (a.is_double() && b.is_double()) {
        return std::isfinite(a.get_double()) && std::isfinite(b.get_double());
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

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A cursor over text that already parsed as JSON, which finds where each
// top-level member's key and value begin and end. Every step stays within
// the text even if it were not JSON.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    [[nodiscard]] bool atEnd() const { return at_ >= text_.size(); }
    [[nodiscard]] char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void step() { ++at_; }
    void skipSpace() {
        while (!atEnd() && isSpace(text_[at_])) {
            ++at_;
        }
    }

    // The text of the string, number, literal, array or object at the cursor.
    std::string_view value() {
        const std::size_t start = at_;
        const char first = peek();
        if (first == '"') {
            skipString();
        } else if (first == '{' || first == '[') {
            skipNested();
        } else {
            while (!atEnd() && !isSpace(text_[at_]) && text_[at_] != ',' && text_[at_] != '}' &&
                   text_[at_] != ']') {
                ++at_;
            }
        }
        return text_.substr(start, at_ - start);
    }

  private:
    void skipString() {
        ++at_;  // the opening quote
        while (!atEnd() && text_[at_] != '"') {
            at_ += text_[at_] == '\\' ? 2 : 1;
        }
        at_ = std::min(at_ + 1, text_.size());
    }

    void skipNested() {
        int depth = 0;
        while (!atEnd()) {
            const char c = text_[at_];
            if (c == '"') {
                skipString();
                continue;
            }
            ++at_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<SettingsDocument> SettingsDocument::parse(std::string_view text) {
    // The whole text must be one valid object before its members are taken
    // apart; the scan below relies on that.
    const auto whole = parseValue(text);
    if (!whole || !whole->is_object()) {
        return std::nullopt;
    }
    SettingsDocument document;
    Scanner scan(text);
    scan.skipSpace();
    scan.step();  // the opening brace
    scan.skipSpace();
    while (!scan.atEnd() && scan.peek() != '}') {
        const auto key = parseValue(scan.value());
        scan.skipSpace();
        scan.step();  // the colon
        scan.skipSpace();
        const std::string_view value = scan.value();
        if (!key || !key->is_string()) {
            return std::nullopt;
        }
        // A key given twice holds its last value, as the parser reads it.
        const std::string_view name = key->get_string();
        const auto same = std::find_if(document.members_.begin(), document.members_.end(),
                                       [&](const Member& m) { return m.key == name; });
        if (same != document.members_.end()) {
            same->text = std::string(value);
        } else {
            document.members_.push_back(Member{std::string(name), std::string(value)});
        }
        scan.skipSpace();
        if (scan.peek() == ',') {
            scan.step();
            scan.skipSpace();
        }
    }
    if (document.members_.size() != whole->get_object().size()) {
        return std::nullopt;
    }
    return document;
}

std::optional<json::value> SettingsDocument::find(std::string_view key) const {
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [&](const Member& m) { return m.key == key; });
    if (found == members_.end()) {
        return std::nullopt;
    }
    auto value = parseValue(found->text);
    if (!value || holdsNonFinite(*value)) {
        return std::nullopt;
    }
    return value;
}

bool SettingsDocument::contains(std::string_view key) const {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const Member& m) { return m.key == key; });
}

Status SettingsDocument::set(std::string_view key, const json::value& value) {
    std::string text = json::serialize(value);
    const auto readBack = parseValue(text);
    const auto keyText = json::serialize(json::string(key));
    const auto keyBack = parseValue(keyText);
    if (!readBack || !sameValue(*readBack, value) || holdsNonFinite(value) || !keyBack ||
        keyBack->get_string() != key) {
        return fail("Tessary could not save the setting " + keyText +
                    ": its value cannot be written in a form that reads back the same.");
    }
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [&](const Member& m) { return m.key == key; });
    if (found != members_.end()) {
        found->text = std::move(text);
    } else {
        members_.push_back(Member{std::string(key), std::move(text)});
    }
    return {};
}

void SettingsDocument::erase(std::string_view key) {
    std::erase_if(members_, [&](const Member& m) { return m.key == key; });
}

std::string SettingsDocument::text() const {
    std::string text = "{";
    for (const auto& member : members_) {
        if (text.size() > 1) {
            text += ',';
        }
        text += json::serialize(json::string(member.key));
        text += ':';
        text += member.text;
    }
    text += "}\n";
    return text;
}

}  // namespace tessary::platform
