/*
 * Builds JSON test inputs in four ways: a fixed reply parsed from embedded text, edits applied at
 * slash-separated pointers, lookups at the same pointers, and fixture files read whole from disk.
 * minimalReply parses the text anew on each call, so each test owns its own value to change.
 * edited takes that value by copy, resolves each Edit through parentOf, applies the edits in order
 * and returns the result. find walks the same pointer syntax read-only: where parentOf throws on a
 * missing inner member, find answers null.
 */
#include "ReplyEditing.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessary::model::testing {

namespace {

// References stay consistent inside the text: the human item's "Asked by" detail and the pattern's
// carriedBy both name the one general's id, and each item's insight itemId matches its own id.
constexpr std::string_view minimalReplyText = R"({
  "id": "r-1", "ok": true,
  "snapshot": {
    "version": 1, "readAt": "2025-03-14T09:26:53Z",
    "repo": {"root": "/home/maya/src/harbor", "name": "harbor"},
    "humans": [{
      "id": "ask:1", "title": "Pick a retry policy", "status": "Needs you", "kind": "question",
      "psw": {"problem": "Retries never stop.", "solution": "Cap them.", "watch": "Double charges."},
      "details": [{"label": "Asked by", "value": "general:checkout"}],
      "actions": [{"id": "ask:1:answer", "label": "Answer", "kind": "answer", "requiresText": true}],
      "insight": {"itemId": "ask:1", "activity": "Waiting", "thread": [
        {"id": "ev-1", "kind": "question", "text": "How many attempts?"}]},
      "ask": {"kind": "choice", "question": "How many attempts?",
              "options": [{"label": "One", "argument": "1"}, {"label": "Three"}],
              "recommend": {"picks": ["Three"]}}
    }],
    "agents": [{
      "id": "general:checkout", "title": "Checkout reliability", "status": "Marching",
      "kind": "general",
      "psw": {"problem": "Checkouts fail.", "solution": "Idempotent payments.", "watch": "Error rate."},
      "details": [{"label": "Marching in", "value": "services/payments"}],
      "actions": [{"id": "general:checkout:halt", "label": "Halt", "kind": "halt"}],
      "insight": {"itemId": "general:checkout", "activity": "Testing", "thread": [],
                  "feed": [{"id": "fd-1", "kind": "commit", "text": "payments: add key"}]},
      "page": {"path": "/home/maya/.tessary/generals/checkout/page.html",
               "updatedAt": "2025-03-14T09:25:11Z", "bytes": 18432},
      "soldiers": [{"id": "s-1", "mission": "Write the retry test", "since": "2025-03-14T09:01:12Z",
                    "model": "gpt-5-codex"}],
      "record": {"doctrine": {"path": "/home/maya/src/harbor/.tessary/doctrines/checkout.md"}}
    }],
    "patterns": [{
      "id": "pattern:bug-hunt", "name": "Bug hunt", "description": "Reproduce, test, fix.",
      "ready": true,
      "psw": {"problem": "Untriaged bugs.", "solution": "Reproduce first.", "watch": "Fixes without tests."},
      "actions": [{"id": "pattern:bug-hunt:start", "label": "Start", "kind": "start"}],
      "playbook": {"text": "Reproduce. Test. Fix.", "path": "/p/bug-hunt.md", "shipped": true,
                   "carriedBy": ["general:checkout"], "boxes": {"steps": 3}}
    }],
    "connectors": [{
      "id": "connector:github", "name": "GitHub", "summary": "Pull requests.",
      "connected": true, "missing": [], "requires": ["gh"],
      "actions": [{"id": "connector:github:token", "label": "Token", "kind": "connect",
                   "connectorAction": "token"}],
      "connection": {"state": "connected", "detail": "Signed in", "tools": 3,
                     "repository": {"slug": "maya-lind/harbor", "state": "ok", "detail": "Push allowed"}}
    }],
    "actions": [{"id": "workspace:refresh", "label": "Refresh", "kind": "refresh"}],
    "notes": ["GitHub is connected."],
    "projects": [{"root": "/home/maya/src/harbor", "name": "harbor", "generals": 1, "current": true}]
  }
})";

// Walks every segment of `pointer` but the last; returns the parent and the
// last segment.
std::pair<boost::json::value*, std::string> parentOf(boost::json::value& root,
                                                     std::string_view pointer) {
    // For "snapshot/humans/0/title" the walk steps into snapshot and then the humans array, takes
    // element 0 because that parent is an array, and returns that item with "title" left
    // unapplied.
    boost::json::value* at = &root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = pointer.find('/', start);
        const std::string segment(pointer.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return {at, segment};
        // A segment is used as a key on an object and as an index on anything else; at() and
        // as_array() throw on a missing key, a non-container or an index past the end, and
        // std::stoul throws on a segment that is not a number.
        if (auto* object = at->if_object()) {
            at = &object->at(segment);
        } else {
            at = &at->as_array().at(std::stoul(segment));
        }
        start = slash + 1;
    }
}

}  // namespace

boost::json::value minimalReply() {
    return boost::json::parse(minimalReplyText);
}

boost::json::value edited(boost::json::value value, const std::vector<Edit>& edits) {
    // Edits run in order on the same value, so a later pointer sees earlier changes: after
    // snapshot/humans/0 is removed, snapshot/humans/0 names what was the second item.
    for (const auto& edit : edits) {
        auto [parent, last] = parentOf(value, edit.pointer);
        if (auto* object = parent->if_object()) {
            // On an object, a value sets the member and adds it if absent, while no value erases
            // it, which does nothing when the key is missing; parse throws on malformed JSON text.
            if (edit.json) {
                (*object)[last] = boost::json::parse(*edit.json);
            } else {
                object->erase(last);
            }
        } else {
            auto& array = parent->as_array();
            const std::size_t index = std::stoul(last);
            // An array element can only be replaced in place, because at() throws for an index at
            // or past the end, so an edit cannot append.
            if (edit.json) {
                array.at(index) = boost::json::parse(*edit.json);
            } else {
                array.erase(array.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
    }
    // The result is the edited copy, and the caller's argument is untouched unless it was moved
    // in.
    return value;
}

// find(reply, "snapshot/version/x") reaches the number at version, then answers null on the next
// step because a number has no members; an index past the end also gives null.
const boost::json::value* find(const boost::json::value& value, std::string_view pointer) {
    const boost::json::value* at = &value;
    std::size_t start = 0;
    while (at) {
        const std::size_t slash = pointer.find('/', start);
        const std::string segment(pointer.substr(start, slash - start));
        if (const auto* object = at->if_object()) {
            at = object->if_contains(segment);
        } else if (const auto* array = at->if_array()) {
            const std::size_t index = std::stoul(segment);
            at = index < array->size() ? &(*array)[index] : nullptr;
        } else {
            return nullptr;
        }
        // The check comes after the step so that the last segment is applied too; a missing member
        // sets at to null, which ends the loop early.
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return at;
}

std::string fixtureText(std::string_view name) {
    const std::string path = std::string(TESSARY_FIXTURES_DIR) + "/" + std::string(name);
    // Binary mode keeps the bytes as stored, with no newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read fixture " + path);
    std::ostringstream text;
    // Streaming rdbuf copies the whole file, so the returned text matches the fixture byte for
    // byte.
    text << file.rdbuf();
    return text.str();
}

}  // namespace tessary::model::testing
