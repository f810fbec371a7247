#pragma once

// What a fetched feed means for this app: whether it can be trusted, and
// which release, if any, to offer.
//
// A feed is trusted only when it carries a valid signature of the app's own
// key over its exact bytes, has not expired, and is not older than a feed
// the app has already accepted. Those three together keep anyone who can
// change the server's files from holding updates back or rolling the app
// back to an older feed: without the private key they cannot make a new feed,
// and an old one either expires or is refused as older.
//
// A feed dated ahead of the clock (by more than clocks drift apart) is
// refused too: once accepted, its date would make every correctly dated feed
// after it look older, and updates would stop until the clock caught up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "updates/Feed.h"
#include "updates/Signing.h"
#include "updates/UpdateError.h"

namespace tessary::updates {

// How far a feed's "published" time may be ahead of this computer's clock:
// the release machine's clock and this one may disagree a little.
inline constexpr std::int64_t feedClockAllowance = 24 * 3600;

// Whether a feed time is further ahead of `now` than the allowance.
[[nodiscard]] constexpr bool isAheadOfClock(std::int64_t time, std::int64_t now) {
    return time > now && time - now > feedClockAllowance;
}

struct FeedCheckContext {
    std::uint64_t runningBuild = 0;
    std::string architecture;
    std::int64_t now = 0;  // seconds since the Unix epoch
    // The "published" time of the newest feed accepted before.
    std::optional<std::int64_t> newestAccepted;
    // A release the user chose to skip; given for scheduled checks only, as a
    // check the user asks for shows skipped releases again.
    std::optional<std::uint64_t> skippedBuild;
};

// The release on offer with the archive for this machine (none for an
// information-only release).
struct Offer {
    Release release;
    std::optional<ArchiveEntry> archive;
    bool operator==(const Offer&) const = default;
};

struct FeedVerdict {
    std::int64_t published = 0;
    // The newest release that is newer than the running build and that this
    // machine can use; nothing means the app is up to date.
    std::optional<Offer> offer;
};

// Verifies the signature (absent when the server had no signature file) and
// reads the feed.
[[nodiscard]] Result<FeedVerdict, UpdateError> evaluateFeed(
    std::string_view feed, std::optional<std::string_view> signature, const PublicKey& key,
    const FeedCheckContext& context);

}  // namespace tessary::updates
