/*
 * Turns one line of JSON into a request, sends it by method name through a fixed table to a
 * Session call, and encodes the reply as one line. parseRequest checks the shape and collects the
 * text members. answer finds the handler and turns any handler failure into an error reply under
 * the same id. Each handler that succeeds ends in withSnapshot, which hashes the snapshot into a
 * tag and sends only that tag when the caller's "known" already matches it. answerLine joins these
 * steps and drops lines that carry no id.
 */
#include "Requests.h"

#include <array>
#include <boost/json.hpp>
#include <iostream>

#include "Hash.h"
#include "model/Codec.h"

namespace tessary::engine {

namespace json = boost::json;

namespace {

using Response = model::DesktopResponse;
using Handler = Result<Response, EngineError> (*)(Session&, const Request&);

// Builds an error reply for the given id; tag, snapshot and result keep their default values.
Response failed(std::string id, EngineError error) {
    Response response;
    response.id = std::move(id);
    response.ok = false;
    response.error = std::move(error);
    return response;
}

// The view points into request.fields, so it is valid only while the request lives; the
// std::less<> map lets find take a string_view without building a string.
std::optional<std::string_view> field(const Request& request, std::string_view key) {
    const auto found = request.fields.find(key);
    if (found == request.fields.end())
        return std::nullopt;
    return std::string_view(found->second);
}

// An empty value counts as missing. For method "action" and key "actionId" the message reads: The
// "action" request needs "actionId".
Result<std::string_view, EngineError> requiredField(const Request& request, std::string_view key) {
    const auto value = field(request, key);
    if (!value || value->empty())
        return Failure{EngineError{
            "bad_request",
            "The \"" + request.method + "\" request needs \"" + std::string(key) + "\"."}};
    return *value;
}

// A failed snapshot passes through before any tag is computed; a tag that cannot be made also
// fails the whole reply.
Result<Response, EngineError> withSnapshot(const Request& request,
                                           Result<model::DesktopSnapshot, EngineError> snapshot) {
    if (!snapshot)
        return Failure{snapshot.error()};
    auto tag = snapshotTag(*snapshot);
    if (!tag)
        return Failure{tag.error()};
    Response response;
    response.id = request.id;
    response.ok = true;
    response.tag = *tag;
    // An absent "known" is nullopt, which never equals an engaged tag, so the full snapshot is
    // sent. On a match the snapshot stays empty and only the tag and unchanged flag go back.
    if (field(request, "known") == std::optional<std::string_view>(*tag)) {
        response.unchanged = true;
        return response;
    }
    // The snapshot is moved out only after its tag has been taken from it.
    response.snapshot = std::move(snapshot).value();
    return response;
}

Result<Response, EngineError> snapshotRequest(Session& session, const Request& request) {
    return withSnapshot(request, session.snapshot());
}

Result<Response, EngineError> actionRequest(Session& session, const Request& request) {
    const auto actionId = requiredField(request, "actionId");
    if (!actionId)
        return Failure{actionId.error()};
    // An absent "text" reaches the session as nullopt, which is different from an empty text.
    auto reply = session.runAction(*actionId, field(request, "text"));
    if (!reply)
        return Failure{reply.error()};
    // "known" belongs to snapshot requests; an action's reply always carries
    // the snapshot after the action.
    Request plain{request.id, request.method, {}};
    auto response = withSnapshot(plain, std::move(reply->snapshot));
    if (!response)
        return response;
    // The action's result is added only after the snapshot step has succeeded; if that step fails,
    // the reply is an error and carries no result.
    response->result = std::move(reply->result);
    return response;
}

Result<Response, EngineError> openProjectRequest(Session& session, const Request& request) {
    const auto repo = requiredField(request, "repo");
    if (!repo)
        return Failure{repo.error()};
    // A fresh request with no fields is passed, so a "known" sent with openProject never leaves
    // the new folder's snapshot out of the reply.
    return withSnapshot(Request{request.id, request.method, {}}, session.openProject(*repo));
}

Result<Response, EngineError> closeProjectRequest(Session& session, const Request& request) {
    const auto repo = requiredField(request, "repo");
    if (!repo)
        return Failure{repo.error()};
    return withSnapshot(Request{request.id, request.method, {}}, session.closeProject(*repo));
}

// One row of the dispatch table: the wire name of a method and the function that answers it.
struct Method {
    std::string_view name;
    Handler handler;
};

// answer scans this table in order. A new method needs a row here, a Handler with the same
// signature, and a larger array size.
constexpr std::array<Method, 4> methods = {{
    {"snapshot", &snapshotRequest},
    {"action", &actionRequest},
    {"openProject", &openProjectRequest},
    {"closeProject", &closeProjectRequest},
}};

}  // namespace

// A failure found before the id is read carries no id, so the line is skipped; a later failure
// carries the id and is answered. For {"id":"7","method":"snapshot","known":3} the id "7" is
// found, then "known" is not text, so the problem carries id "7".
Result<Request, RequestProblem> parseRequest(std::string_view line) {
    boost::system::error_code error;
    const auto value = json::parse(line, error);
    // Both a parse error and valid JSON that is not an object, such as an array or a number, end
    // here.
    if (error || !value.is_object())
        return Failure{
            RequestProblem{std::nullopt, {"bad_request", "The request is not a JSON object."}}};
    const auto& object = value.get_object();
    const auto* id = object.if_contains("id");
    if (!id || !id->is_string())
        return Failure{RequestProblem{std::nullopt, {"bad_request", "The request has no id."}}};
    Request request;
    request.id = std::string(id->get_string());
    // Every member is checked, "method" included, so one member that is a number fails the whole
    // request even when all the others are valid.
    for (const auto& [key, member] : object) {
        if (!member.is_string())
            return Failure{RequestProblem{
                request.id,
                {"bad_request",
                 "Every member of a request must be text; \"" + std::string(key) + "\" is not."}}};
        if (key == "id")
            continue;
        if (key == "method") {
            request.method = std::string(member.get_string());
            continue;
        }
        // All members other than "id" and "method" become fields, where handlers read them by
        // name.
        request.fields[std::string(key)] = std::string(member.get_string());
    }
    // An absent or empty method is answered as an error, because by this point the id is known.
    if (request.method.empty())
        return Failure{RequestProblem{request.id, {"bad_request", "The request names no method."}}};
    return request;
}

// Works on a copy so the caller's snapshot keeps its readAt. Sorted keys make equal content give
// equal text, and so the same hash, whatever the member order.
Result<std::string, EngineError> snapshotTag(const model::DesktopSnapshot& snapshot) {
    auto content = snapshot;
    content.readAt.clear();
    const auto encoded = model::encodeRecord(content, model::KeyOrder::sorted);
    if (!encoded)
        return Failure{EngineError{"encode", "Tessary could not describe this workspace (" +
                                                 encoded.error().describe() + ")."}};
    return stableHashText(*encoded);
}

// The first row whose name matches wins. A handler failure becomes an error reply under the
// request's id.
model::DesktopResponse answer(Session& session, const Request& request) {
    for (const auto& method : methods) {
        if (method.name != request.method)
            continue;
        auto response = method.handler(session, request);
        if (!response)
            return failed(request.id, response.error());
        return std::move(response).value();
    }
    // An unknown method still gets an answer under its id, with the code "unknown_method".
    return failed(request.id, {"unknown_method",
                               "This Tessary engine does not know the request \"" + request.method +
                                   "\". Rebuild the app and engine together."});
}

// Only a line whose problem has no id returns nothing; it is reported on stderr instead.
std::optional<std::string> answerLine(Session& session, std::string_view line) {
    auto request = parseRequest(line);
    if (!request) {
        const auto& problem = request.error();
        if (!problem.id) {
            std::cerr << "tessary: skipped a line: " << problem.error.message << "\n";
            return std::nullopt;
        }
        return replyLine(failed(*problem.id, problem.error));
    }
    return replyLine(answer(session, *request));
}

// Tries three steps in turn: the reply itself, then an error reply with the same id, then fixed
// text with an empty id.
std::string replyLine(const model::DesktopResponse& response) {
    if (auto encoded = model::encodeRecord(response))
        return *encoded + "\n";
    else
        std::cerr << "tessary: could not encode a reply: " << encoded.error().describe() << "\n";
    // The fallback carries only the id and an error, so it fails to encode only when the id itself
    // cannot be encoded.
    const auto fallback =
        failed(response.id, {"encode",
                             "Tessary could not describe this workspace. Check the folder's "
                             "names and workspace file for text that is not UTF-8."});
    if (auto encoded = model::encodeRecord(fallback))
        return *encoded + "\n";
    // Only an id that is not UTF-8 gets here, and JSON parsing never yields one.
    return "{\"id\":\"\",\"ok\":false,\"error\":{\"code\":\"encode\",\"message\":\"Tessary could "
           "not encode its reply.\"}}\n";
}

}  // namespace tessary::engine
