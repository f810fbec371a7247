#pragma once

// The sketchbook: a small per-repository journal of milestones (the first
// finished item, each delivered and each merged pull request, a month of
// use), built by looking at successive snapshots and kept in the user
// defaults under a key derived from the repository's path.

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/InternetTime.h"
#include "model/DesktopSnapshot.h"
#include "platform/Defaults.h"

namespace tessary::integrations {

struct SketchbookJournal {
    struct Entry {
        std::string id;     // unique within the journal
        std::string kind;   // "run", "delivery", "merged" or "month"
        std::string title;  // at most 240 grapheme clusters when made
        std::string at;     // when the milestone happened, as text
        bool operator==(const Entry&) const = default;
    };

    std::string repository;  // the repository root the journal belongs to
    std::string name;        // its display name when the journal began
    std::string firstSeen;   // internet time the journal began
    std::vector<Entry> entries;

    bool operator==(const SketchbookJournal&) const = default;

    static constexpr std::string_view keyPrefix = "Tessary.sketchbook.";
    static constexpr std::size_t entryLimit = 64;
    static constexpr std::size_t titleLimit = 240;

    // keyPrefix followed by the lower-case hex SHA-256 of the root's bytes.
    [[nodiscard]] static std::string storageKey(std::string_view repositoryRoot);

    // The journal for the snapshot's repository after this observation:
    // `previous` when it belongs to that repository, else the stored one, else
    // a new one; with any new milestones appended. Written to `defaults`
    // (when given) only if it changed, and then merged by entry id with the
    // journal stored meanwhile (by another instance on the same folder),
    // which the result includes.
    [[nodiscard]] static SketchbookJournal observe(const model::DesktopSnapshot& snapshot,
                                                   platform::Defaults* defaults,
                                                   const std::optional<SketchbookJournal>& previous,
                                                   Instant now);

    // {"repository","name","firstSeen","entries":[{"id","kind","title","at"}]}.
    [[nodiscard]] boost::json::value toJSON() const;
    // Every member required, each of its type; other members are ignored.
    [[nodiscard]] static std::optional<SketchbookJournal> fromJSON(const boost::json::value& json);

    // The stored data value: the JSON text's UTF-8 bytes; nothing when some
    // text of the journal is not valid UTF-8 and so has no JSON form.
    [[nodiscard]] std::optional<platform::Bytes> encode() const;
    [[nodiscard]] static std::optional<SketchbookJournal> decode(const platform::Bytes& data);
};

}  // namespace tessary::integrations
