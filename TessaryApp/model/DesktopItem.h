/*
 * Declares the workspace item record and the records it embeds, each with a fields() table that
 * the codec walks to decode and encode it. An item nests PSW, Insight, an optional GeneralPage and
 * its own Soldier, Detail, Ask and ProjectRef records. Missing required members fail the whole
 * item, and optional ones are left empty when missing or null. Each struct defaults operator==,
 * comparing members in declaration order down through the nesting. isGeneral reads only kind.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/DesktopAction.h"
#include "model/Field.h"
#include "model/JSONValue.h"

namespace tessary::model {

// Problem, solution and what to watch; used by items and patterns.
struct PSW {
    // All three strings are required, so an item's psw object must carry each key, even with empty
    // text.
    std::string problem;
    std::string solution;
    std::string watch;

    static constexpr auto fields() {
        return std::make_tuple(field("problem", &PSW::problem), field("solution", &PSW::solution),
                               field("watch", &PSW::watch));
    }
    bool operator==(const PSW&) const = default;
};

// The activity of one item: its thread of events and its feed.
struct Insight {
    struct Event {
        // id, kind and text are required; the other four members may be missing or null.
        std::string id;
        std::optional<std::string> at;
        std::string kind;
        std::optional<std::string> role;
        std::string text;
        std::optional<std::string> delivery;
        std::optional<std::string> updates;

        static constexpr auto fields() {
            return std::make_tuple(field("id", &Event::id), field("at", &Event::at),
                                   field("kind", &Event::kind), field("role", &Event::role),
                                   field("text", &Event::text), field("delivery", &Event::delivery),
                                   field("updates", &Event::updates));
        }
        bool operator==(const Event&) const = default;
    };

    struct Watch {
        std::string state;
        std::string detail;

        static constexpr auto fields() {
            return std::make_tuple(field("state", &Watch::state), field("detail", &Watch::detail));
        }
        bool operator==(const Watch&) const = default;
    };

    std::string itemId;
    std::string activity;
    std::optional<std::string> updatedAt;
    // Required even when empty, while feed may be absent. A missing feed is left out on encoding,
    // while an empty one is written as [].
    std::vector<Event> thread;
    std::optional<std::vector<Event>> feed;
    std::optional<std::string> prUrl;
    std::optional<Watch> watch;

    static constexpr auto fields() {
        using R = Insight;
        return std::make_tuple(field("itemId", &R::itemId), field("activity", &R::activity),
                               field("updatedAt", &R::updatedAt), field("thread", &R::thread),
                               field("feed", &R::feed), field("prUrl", &R::prUrl),
                               field("watch", &R::watch));
    }
    bool operator==(const Insight&) const = default;
};

// The page file of a general.
struct GeneralPage {
    std::string path;
    std::optional<std::string> updatedAt;
    // Held as a double, so encoding a non-finite size fails with a path ending in page.bytes.
    std::optional<double> bytes;

    static constexpr auto fields() {
        return std::make_tuple(field("path", &GeneralPage::path),
                               field("updatedAt", &GeneralPage::updatedAt),
                               field("bytes", &GeneralPage::bytes));
    }
    bool operator==(const GeneralPage&) const = default;
};

// One entry of the workspace: an item addressed to the user, or an agent at
// work (a general when its kind is "general").
struct DesktopItem {
    struct Soldier {
        // Only id, mission and since are required; the other six members may be absent.
        std::string id;
        std::string mission;
        std::optional<std::string> model;
        std::string since;
        std::optional<std::string> name;
        std::optional<std::string> state;
        std::optional<std::string> activity;
        std::optional<std::string> branch;
        std::optional<std::string> harness;

        static constexpr auto fields() {
            using R = Soldier;
            return std::make_tuple(field("id", &R::id), field("mission", &R::mission),
                                   field("model", &R::model), field("since", &R::since),
                                   field("name", &R::name), field("state", &R::state),
                                   field("activity", &R::activity), field("branch", &R::branch),
                                   field("harness", &R::harness));
        }
        bool operator==(const Soldier&) const = default;
    };

    struct Detail {
        std::string label;
        std::string value;

        static constexpr auto fields() {
            return std::make_tuple(field("label", &Detail::label), field("value", &Detail::value));
        }
        bool operator==(const Detail&) const = default;
    };

    struct Ask {
        struct Option {
            std::string label;
            std::optional<std::string> argument;

            static constexpr auto fields() {
                return std::make_tuple(field("label", &Option::label),
                                       field("argument", &Option::argument));
            }
            bool operator==(const Option&) const = default;
        };

        struct Recommend {
            // Required whenever recommend is present, though the list may be empty.
            std::vector<std::string> picks;
            std::optional<std::string> why;

            static constexpr auto fields() {
                return std::make_tuple(field("picks", &Recommend::picks),
                                       field("why", &Recommend::why));
            }
            bool operator==(const Recommend&) const = default;
        };

        // kind, question and options are required; options may be an empty array.
        std::string kind;
        std::string question;
        std::vector<Option> options;
        std::optional<Recommend> recommend;
        std::optional<std::string> deadline;

        static constexpr auto fields() {
            return std::make_tuple(field("kind", &Ask::kind), field("question", &Ask::question),
                                   field("options", &Ask::options),
                                   field("recommend", &Ask::recommend),
                                   field("deadline", &Ask::deadline));
        }
        bool operator==(const Ask&) const = default;
    };

    struct ProjectRef {
        std::string root;
        std::string name;

        static constexpr auto fields() {
            return std::make_tuple(field("root", &ProjectRef::root),
                                   field("name", &ProjectRef::name));
        }
        bool operator==(const ProjectRef&) const = default;
    };

    std::string id;
    std::string title;
    std::string status;
    std::string kind;
    std::optional<std::string> state;
    PSW psw;
    // A required list, so an item without a details key fails even when it has nothing to show.
    std::vector<Detail> details;
    std::vector<DesktopAction> actions;
    // A required nested record, unlike page or ask, so every item must carry an insight object
    // with its itemId, activity and thread.
    Insight insight;
    std::optional<GeneralPage> page;
    // A missing or null soldiers key leaves this empty, while [] gives a present but empty list.
    std::optional<std::vector<Soldier>> soldiers;
    std::optional<Ask> ask;
    // Free-form content decoded by the JSONValue rule; its nesting counts toward maxNestingDepth
    // like the rest of the line.
    std::optional<JSONValue> record;
    std::optional<ProjectRef> project;

    static constexpr auto fields() {
        using R = DesktopItem;
        return std::make_tuple(
            field("id", &R::id), field("title", &R::title), field("status", &R::status),
            field("kind", &R::kind), field("state", &R::state), field("psw", &R::psw),
            field("details", &R::details), field("actions", &R::actions),
            field("insight", &R::insight), field("page", &R::page), field("soldiers", &R::soldiers),
            field("ask", &R::ask), field("record", &R::record), field("project", &R::project));
    }
    bool operator==(const DesktopItem&) const = default;

    // A general is an agent item whose kind is exactly "general".
    [[nodiscard]] bool isGeneral() const { return kind == "general"; }
};

}  // namespace tessary::model
