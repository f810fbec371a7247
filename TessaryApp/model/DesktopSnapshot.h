/*
 * Models the engine's picture of a workspace: the agent engines, the nested setup, repository,
 * project and waiting records, and the top-level lists of items, patterns, connectors and actions.
 * Each record lists its members once in fields(), which drives both decoding and encoding, and
 * compares memberwise. After a snapshot is built, three queries read it: the inline scope check,
 * waitingOnYou and findAction.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DesktopAction.h"
#include "model/DesktopConnector.h"
#include "model/DesktopItem.h"
#include "model/DesktopPattern.h"
#include "model/Field.h"
#include "model/JSONValue.h"

namespace tessary::model {

// An agent engine (one of the coding-agent programs the engine drives).
struct DesktopEngine {
    std::string id;
    std::string name;
    std::string state;
    std::string detail;
    std::string checkedAt;
    bool configured = false;
    std::vector<DesktopAction> actions;

    // All seven members are plain values, so, by Field.h's rule, each is required and none is left
    // out when encoding.
    static constexpr auto fields() {
        using R = DesktopEngine;
        return std::make_tuple(field("id", &R::id), field("name", &R::name),
                               field("state", &R::state), field("detail", &R::detail),
                               field("checkedAt", &R::checkedAt),
                               field("configured", &R::configured), field("actions", &R::actions));
    }
    bool operator==(const DesktopEngine&) const = default;
};

// The engine's complete picture of the workspace at one moment.
struct DesktopSnapshot {
    // The one snapshot format this app reads.
    static constexpr std::int64_t currentVersion = 1;

    // Only title and detail are required; the other three are left out of the encoded record when
    // absent.
    struct Setup {
        std::string title;
        std::string detail;
        std::optional<std::string> status;
        std::optional<std::string> activity;
        std::optional<std::string> actionID;

        static constexpr auto fields() {
            using R = Setup;
            return std::make_tuple(field("title", &R::title), field("detail", &R::detail),
                                   field("status", &R::status), field("activity", &R::activity),
                                   field("actionID", &R::actionID));
        }
        bool operator==(const Setup&) const = default;
    };

    // Root and name become the projectRoot and projectName of every WaitingItem that waitingOnYou
    // builds from the human items.
    struct Repository {
        std::string root;
        std::string name;
        std::optional<std::string> slug;
        std::optional<std::string> branch;

        static constexpr auto fields() {
            using R = Repository;
            return std::make_tuple(field("root", &R::root), field("name", &R::name),
                                   field("slug", &R::slug), field("branch", &R::branch));
        }
        bool operator==(const Repository&) const = default;
    };

    // The optional counts keep absent distinct from zero, both when encoded and when compared;
    // generals is required and starts at zero in a record built in code.
    struct Project {
        std::string root;
        std::string name;
        std::int64_t generals = 0;
        bool current = false;
        std::optional<bool> open;
        std::optional<std::int64_t> needsYou;
        std::optional<std::int64_t> marching;

        static constexpr auto fields() {
            using R = Project;
            return std::make_tuple(field("root", &R::root), field("name", &R::name),
                                   field("generals", &R::generals), field("current", &R::current),
                                   field("open", &R::open), field("needsYou", &R::needsYou),
                                   field("marching", &R::marching));
        }
        bool operator==(const Project&) const = default;
    };

    // Comes either from the engine's own waiting list or from waitingOnYou, which builds one from
    // each human item not marked "Note".
    struct WaitingItem {
        std::string id;
        std::string title;
        std::string projectRoot;
        std::string projectName;

        static constexpr auto fields() {
            using R = WaitingItem;
            return std::make_tuple(field("id", &R::id), field("title", &R::title),
                                   field("projectRoot", &R::projectRoot),
                                   field("projectName", &R::projectName));
        }
        bool operator==(const WaitingItem&) const = default;
    };

    // A snapshot built in code starts at currentVersion; a decoded one holds whatever number the
    // line carried.
    std::int64_t version = currentVersion;
    std::string readAt;
    Repository repo;
    std::optional<Setup> setup;
    std::vector<DesktopItem> humans;
    std::vector<DesktopItem> agents;
    std::vector<DesktopPattern> patterns;
    std::vector<DesktopConnector> connectors;
    std::vector<DesktopAction> actions;
    // Optional, so a line without wakes stays distinct from one with an empty list.
    std::optional<std::vector<DesktopAction>> wakes;
    std::vector<std::string> notes;
    std::optional<std::vector<DesktopEngine>> engines;
    // Carried without a model and compared by content, so reordered object keys or 1 against 1.0
    // do not make two snapshots unequal.
    std::optional<JSONValue> reach;
    std::optional<JSONValue> board;
    std::optional<JSONValue> tools;
    std::optional<JSONValue> account;
    std::optional<JSONValue> firstRun;
    // Only the exact text "all" makes coversAllProjects true; any other text, or none, gives
    // false.
    std::optional<std::string> scope;
    std::optional<std::vector<Project>> projects;
    // When present, waitingOnYou returns it as is, even when empty; when absent, the list is
    // rebuilt from humans on every call.
    std::optional<std::vector<WaitingItem>> waiting;

    // There are twenty entries, one per data member. A member added to the struct but not listed
    // here is neither decoded nor encoded.
    static constexpr auto fields() {
        using R = DesktopSnapshot;
        return std::make_tuple(
            field("version", &R::version), field("readAt", &R::readAt), field("repo", &R::repo),
            field("setup", &R::setup), field("humans", &R::humans), field("agents", &R::agents),
            field("patterns", &R::patterns), field("connectors", &R::connectors),
            field("actions", &R::actions), field("wakes", &R::wakes), field("notes", &R::notes),
            field("engines", &R::engines), field("reach", &R::reach), field("board", &R::board),
            field("tools", &R::tools), field("account", &R::account),
            field("firstRun", &R::firstRun), field("scope", &R::scope),
            field("projects", &R::projects), field("waiting", &R::waiting));
    }
    // Compares every member, including whether each optional is present; JSONValue members compare
    // by content, not by representation.
    bool operator==(const DesktopSnapshot&) const = default;

    // The items waiting on the user: `waiting` when the engine sent it (even
    // empty), else the human items whose status is not exactly "Note".
    [[nodiscard]] std::vector<WaitingItem> waitingOnYou() const;

    // True for the all-projects view.
    [[nodiscard]] bool coversAllProjects() const { return scope && *scope == "all"; }

    // The action named by id, looked up in the workspace actions, then the
    // human items, agent items, patterns and connectors; wakes and the agent
    // engines' actions are not searched.
    [[nodiscard]] const DesktopAction* findAction(std::string_view id) const;
};

}  // namespace tessary::model
