#pragma once

// Helpers for tests that start from one small, valid reply and change it in
// one place per case.

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::model::testing {

// A reply whose snapshot has one member of every record kind, each with few
// members: one human item with an ask, one general with a soldier, a page and
// a record, one pattern with a playbook, one connector with a connection.
[[nodiscard]] boost::json::value minimalReply();

// One change to a JSON value: `pointer` names a member or element with
// "/"-separated keys and indices ("snapshot/humans/0/title"); `json` is the
// new value as JSON text, or nothing to remove the member.
struct Edit {
    std::string pointer;
    std::optional<std::string> json;
};

[[nodiscard]] boost::json::value edited(boost::json::value value, const std::vector<Edit>& edits);

// The member or element at `pointer`, or null when there is none.
[[nodiscard]] const boost::json::value* find(const boost::json::value& value,
                                             std::string_view pointer);

[[nodiscard]] std::string fixtureText(std::string_view name);

}  // namespace tessary::model::testing
