#pragma once

// The update feed: one JSON document listing the releases of the portable
// bundle, signed as a whole by the release tool (docs/updates.md describes
// the format). This file reads and writes it; what the app does with a feed
// it has read is FeedEvaluation's business.
//
// Reading is strict about the members the app relies on (their types, https
// addresses, digests, positive lengths) and ignores members it does not
// know, so a later format can add to the feed without breaking older apps.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace tessary::updates {

// The release archive for one processor architecture.
struct ArchiveEntry {
    std::string url;  // https
    std::uint64_t length = 0;
    std::array<std::uint8_t, 32> sha256{};
    bool operator==(const ArchiveEntry&) const = default;
};

struct Release {
    std::uint64_t build = 0;  // the comparable build number (CFBundleVersion)
    std::string version;      // the display version (CFBundleShortVersionString)
    bool critical = false;
    // A release announced with a web page instead of an archive.
    bool informationOnly = false;
    std::optional<std::string> informationURL;
    // Release notes, as plain text or as an https address (either or none).
    std::optional<std::string> notes;
    std::optional<std::string> notesURL;
    // By Debian architecture name ("amd64", "arm64").
    std::map<std::string, ArchiveEntry> archives;
    bool operator==(const Release&) const = default;
};

struct Feed {
    static constexpr int format = 1;
    std::int64_t published = 0;  // seconds since the Unix epoch
    std::int64_t expires = 0;
    std::vector<Release> releases;
    bool operator==(const Feed&) const = default;
};

// The feed, or what is wrong with it (the member and the problem).
[[nodiscard]] Result<Feed> parseFeed(std::string_view json);
// The feed as indented JSON, releases newest first, ready to sign.
[[nodiscard]] std::string feedJSON(const Feed& feed);

// A build number: decimal digits only, no sign, no leading zero (except "0"),
// within 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parseBuildNumber(std::string_view text);

// An absolute https address with a host and neither user name nor password.
[[nodiscard]] bool isSafeHttpsURL(std::string_view text);

// "2025-06-01T12:00:00Z" and back; a zone (Z or an offset) is required.
[[nodiscard]] std::optional<std::int64_t> parseFeedTime(std::string_view text);
[[nodiscard]] std::string feedTime(std::int64_t seconds);

// The Debian name of the architecture this app was built for.
[[nodiscard]] std::string hostArchitecture();

[[nodiscard]] std::string hexDigest(const std::array<std::uint8_t, 32>& digest);

}  // namespace tessary::updates
