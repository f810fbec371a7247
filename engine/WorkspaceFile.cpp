/*
 * Turns a folder's workspace file, which is JSON text, into a Workspace: the snapshot content the
 * app shows, plus how each scripted action behaves. loadWorkspaceFile finds the file under the
 * folder root, reads it, and hands the text to parseWorkspaceFile. That function starts from the
 * project's own repo facts and then lets the file's "snapshot" and "actions" objects override
 * them. Each helper returns a "path: problem" text on failure, and the first failure ends the
 * parse as one workspace_file error. Each record is decoded by the model codec.
 */
#include "WorkspaceFile.h"

#include <boost/json.hpp>

#include "Files.h"
#include "model/Codec.h"

namespace tessary::engine {

namespace json = boost::json;

namespace {

using Problem = std::string;  // a "path: problem" text for the error message

// Flattens the codec's structured error into the text its describe() gives, so every helper
// reports failures as a plain "path: problem" string.
template <class T>
Result<T, Problem> decodeAt(const json::value& value, const std::string& path) {
    auto decoded = model::decodeRecord<T>(value, path);
    if (!decoded)
        return Failure{decoded.error().describe()};
    return std::move(decoded).value();
}

// Fills `out` from the list under `key` when the member is present and not null.
template <class T>
Result<bool, Problem> decodeList(const json::object& from, std::string_view key,
                                 const std::string& path, std::vector<T>& out) {
    // A missing or null member returns false and leaves out untouched; true means out was
    // replaced.
    const auto* member = from.if_contains(key);
    if (!member || member->is_null())
        return false;
    const std::string listPath = path + "." + std::string(key);
    if (!member->is_array())
        return Failure{listPath + ": expected an array"};
    // Elements go into a local list that is assigned only at the end, so a bad element leaves out
    // unchanged. Each element's path carries its index, e.g. "snapshot.humans[2]" for the third.
    std::vector<T> list;
    std::size_t index = 0;
    for (const auto& element : member->get_array()) {
        auto decoded = decodeAt<T>(element, listPath + "[" + std::to_string(index++) + "]");
        if (!decoded)
            return Failure{decoded.error()};
        list.push_back(std::move(decoded).value());
    }
    out = std::move(list);
    return true;
}

// A missing or null list leaves out untouched rather than setting an empty vector, so an absent
// list stays distinguishable from an empty one.
template <class T>
Result<bool, Problem> decodeOptionalList(const json::object& from, std::string_view key,
                                         const std::string& path,
                                         std::optional<std::vector<T>>& out) {
    std::vector<T> list;
    auto present = decodeList(from, key, path, list);
    if (!present)
        return Failure{present.error()};
    if (*present)
        out = std::move(list);
    return *present;
}

// A missing or null member gives false with out untouched; any other non-string value fails with
// the member's full path.
Result<bool, Problem> decodeString(const json::object& from, std::string_view key,
                                   const std::string& path, std::optional<std::string>& out) {
    const auto* member = from.if_contains(key);
    if (!member || member->is_null())
        return false;
    if (!member->is_string())
        return Failure{path + "." + std::string(key) + ": expected a string"};
    out = std::string(member->get_string());
    return true;
}

// The members whose content the app does not model, carried as they are.
struct FreeFormMember {
    std::string_view key;
    // A pointer to the snapshot member that receives the raw value, so one loop can fill every
    // listed key.
    std::optional<model::JSONValue> model::DesktopSnapshot::*member;
};
// Each listed key is copied without checking its contents when present and not null.
constexpr FreeFormMember freeFormMembers[] = {
    {"reach", &model::DesktopSnapshot::reach},       {"board", &model::DesktopSnapshot::board},
    {"tools", &model::DesktopSnapshot::tools},       {"account", &model::DesktopSnapshot::account},
    {"firstRun", &model::DesktopSnapshot::firstRun},
};

// Returns false when there is no repo object, keeping the project's repo facts as they were set.
Result<bool, Problem> readRepo(const json::object& snapshot, model::DesktopSnapshot& content) {
    const auto* repo = snapshot.if_contains("repo");
    if (!repo || repo->is_null())
        return false;
    if (!repo->is_object())
        return Failure{std::string("snapshot.repo: expected an object")};
    // The root always names the real folder: the app takes it as the folder it
    // works in. The rest may be renamed.
    std::optional<std::string> name;
    // Slug and branch are read straight into members already holding the project's values, which
    // stay when the file omits them. The name goes through a local first.
    for (auto [key, target] : {std::pair{"name", &name}, std::pair{"slug", &content.repo.slug},
                               std::pair{"branch", &content.repo.branch}}) {
        auto read = decodeString(repo->get_object(), key, "snapshot.repo", *target);
        if (!read)
            return Failure{read.error()};
    }
    // Only a present name replaces the project's name.
    if (name)
        content.repo.name = *name;
    return true;
}

Result<bool, Problem> readSnapshot(const json::object& snapshot, model::DesktopSnapshot& content) {
    const std::string path = "snapshot";
    // Every step runs, in this order, as the array is built, so later steps may already have
    // written into content when an earlier one failed. The loop reports the first failure in list
    // order, and the caller then discards the whole workspace.
    Result<bool, Problem> steps[] = {
        readRepo(snapshot, content),
        decodeList(snapshot, "humans", path, content.humans),
        decodeList(snapshot, "agents", path, content.agents),
        decodeList(snapshot, "patterns", path, content.patterns),
        decodeList(snapshot, "connectors", path, content.connectors),
        decodeList(snapshot, "actions", path, content.actions),
        decodeList(snapshot, "notes", path, content.notes),
        decodeOptionalList(snapshot, "wakes", path, content.wakes),
        decodeOptionalList(snapshot, "engines", path, content.engines),
        decodeOptionalList(snapshot, "projects", path, content.projects),
        decodeOptionalList(snapshot, "waiting", path, content.waiting),
        decodeString(snapshot, "scope", path, content.scope),
    };
    for (const auto& step : steps)
        if (!step)
            return Failure{step.error()};
    // The setup is decoded as one record and is replaced only when present and not null.
    if (const auto* setup = snapshot.if_contains("setup"); setup && !setup->is_null()) {
        auto decoded = decodeAt<model::DesktopSnapshot::Setup>(*setup, "snapshot.setup");
        if (!decoded)
            return Failure{decoded.error()};
        content.setup = std::move(decoded).value();
    }
    if (const auto* version = snapshot.if_contains("version"); version && !version->is_null()) {
        // Only a JSON signed integer passes: 2.0 parses as a double, and a value beyond the int64
        // range parses as unsigned, so both are refused.
        if (!version->is_int64())
            return Failure{std::string("snapshot.version: expected an integer")};
        content.version = version->get_int64();
    }
    for (const auto& freeForm : freeFormMembers)
        if (const auto* member = snapshot.if_contains(freeForm.key); member && !member->is_null())
            content.*freeForm.member = model::JSONValue(*member);
    return true;
}

// Builds an action's Behaviour from either an "error" object or a result with an optional "job".
Result<Behaviour, Problem> readScriptedAction(const json::value& value, const std::string& path) {
    if (!value.is_object())
        return Failure{path + ": expected an object"};
    const auto& object = value.get_object();
    Behaviour behaviour;
    // A present error wins: the behaviour is that failure alone, and "message", "job" and any
    // other member are not looked at.
    if (const auto* error = object.if_contains("error"); error && !error->is_null()) {
        auto decoded = decodeAt<EngineError>(*error, path + ".error");
        if (!decoded)
            return Failure{decoded.error()};
        behaviour.error = std::move(decoded).value();
        return behaviour;
    }
    // Without an error, a "message" is required before the whole action object is decoded as a
    // DesktopResult at the action's path.
    if (!object.contains("message"))
        return Failure{path + ": needs a \"message\" or an \"error\""};
    auto result = decodeAt<model::DesktopResult>(value, path);
    if (!result)
        return Failure{result.error()};
    behaviour.result = std::move(result).value();
    // Without a job the effect stays acknowledge and the subject stays empty for the runner to
    // fill. A job needs a text title and a numeric seconds; an integer such as 90 becomes 90.0.
    if (const auto* job = object.if_contains("job"); job && !job->is_null()) {
        const auto* title = job->is_object() ? job->get_object().if_contains("title") : nullptr;
        const auto* seconds = job->is_object() ? job->get_object().if_contains("seconds") : nullptr;
        if (!title || !title->is_string() || !seconds || !seconds->is_number())
            return Failure{path + ".job: needs a \"title\" text and a \"seconds\" number"};
        behaviour.effect = Effect::startJob;
        behaviour.job = JobSpec{std::string(title->get_string()), seconds->to_number<double>()};
    }
    return behaviour;
}

}  // namespace

// For example, root "/work/app" gives "/work/app/.tessary/workspace.json".
std::filesystem::path workspaceFilePath(const std::string& root) {
    return std::filesystem::path(root) / ".tessary" / "workspace.json";
}

Result<Workspace, EngineError> parseWorkspaceFile(std::string_view text,
                                                  const ProjectFacts& project,
                                                  std::string_view fileName) {
    // Wraps every problem in one workspace_file error naming the file, e.g. "…workspace file F:
    // snapshot.humans[0]: … . Fix the file and refresh."
    const auto invalid = [&](const std::string& problem) {
        return Failure{EngineError{"workspace_file", "Tessary could not use the workspace file " +
                                                         std::string(fileName) + ": " + problem +
                                                         ". Fix the file and refresh."}};
    };
    // Free-form members may nest as deep as the app reads them.
    json::parse_options options;
    options.max_depth = model::maxNestingDepth;
    boost::system::error_code parseError;
    // Parse errors come back through parseError instead of an exception.
    const auto document = json::parse(text, parseError, {}, options);
    if (parseError)
        return invalid("it is not valid JSON (" + parseError.message() + ")");
    if (!document.is_object())
        return invalid("it must hold a JSON object");
    const auto& top = document.get_object();

    // The repo starts from the project facts, so a file without a snapshot or repo still names the
    // real folder, its name, branch and slug.
    Workspace workspace;
    workspace.content.repo.root = project.root;
    workspace.content.repo.name = project.name;
    workspace.content.repo.branch = project.git.branch;
    workspace.content.repo.slug = project.git.slug;
    if (const auto* snapshot = top.if_contains("snapshot"); snapshot && !snapshot->is_null()) {
        if (!snapshot->is_object())
            return invalid("snapshot: expected an object");
        if (auto read = readSnapshot(snapshot->get_object(), workspace.content); !read)
            return invalid(read.error());
    }
    if (const auto* actions = top.if_contains("actions"); actions && !actions->is_null()) {
        if (!actions->is_object())
            return invalid("actions: expected an object of results by action id");
        // The first action that fails stops the parse, with a path such as "actions.<id>.job".
        for (const auto& [id, value] : actions->get_object()) {
            auto behaviour = readScriptedAction(value, "actions." + std::string(id));
            if (!behaviour)
                return invalid(behaviour.error());
            workspace.behaviours[std::string(id)] = std::move(behaviour).value();
        }
    }
    return workspace;
}

std::optional<Result<Workspace, EngineError>> loadWorkspaceFile(const ProjectFacts& project) {
    const auto path = workspaceFilePath(project.root);
    // The error_code form does not throw; if the check itself fails, exists returns false and the
    // folder is treated as having no workspace file.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return std::nullopt;
    // A file that exists but cannot be read is reported with its full path, unlike a missing file,
    // which gives nothing.
    const auto text = readFile(path);
    if (!text)
        return Result<Workspace, EngineError>(Failure{EngineError{
            "workspace_file", "Tessary could not read the workspace file " + path.string() + "."}});
    return parseWorkspaceFile(*text, project, path.string());
}

}  // namespace tessary::engine
