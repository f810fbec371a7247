/*
 * Decides what a fetched feed offers. evaluateFeed checks the signature before any parsing, then
 * the feed's dates against the context, then walks the releases to pick the highest build this
 * machine can use.
 */
#include "updates/FeedEvaluation.h"

namespace tessary::updates {

namespace {

// Whether the release can be installed (or, for an information-only one,
// shown) on this machine.
std::optional<Offer> usable(const Release& release, const std::string& architecture) {
    // An information-only release is usable on every architecture and carries no archive.
    if (release.informationOnly)
        return Offer{release, std::nullopt};
    const auto archive = release.archives.find(architecture);
    if (archive == release.archives.end())
        return std::nullopt;
    return Offer{release, archive->second};
}

}  // namespace

Result<FeedVerdict, UpdateError> evaluateFeed(std::string_view feed,
                                              std::optional<std::string_view> signature,
                                              const PublicKey& key,
                                              const FeedCheckContext& context) {
    using Kind = UpdateError::Kind;
    // An empty signature counts as none.
    if (!signature || signature->empty())
        return Failure{UpdateError::make(Kind::unsignedFeed)};
    const auto parsedSignature = parseSignatureText(*signature);
    if (!parsedSignature || !verifySignature(feed, *parsedSignature, key))
        return Failure{UpdateError::make(Kind::badSignature)};

    // Only a signed feed is read at all, so a parser fault cannot be reached
    // by whoever serves the files.
    auto parsed = parseFeed(feed);
    if (!parsed)
        return Failure{UpdateError::make(Kind::unreadableFeed, parsed.error())};
    if (isAheadOfClock(parsed->published, context.now))
        return Failure{UpdateError::make(Kind::futureFeed)};
    // Only a strictly older feed is refused: one with the same published time as the last
    // accepted, such as the same feed fetched again, passes.
    if (context.newestAccepted && parsed->published < *context.newestAccepted)
        return Failure{UpdateError::make(Kind::olderFeed)};
    if (parsed->expires <= context.now)
        return Failure{UpdateError::make(Kind::expiredFeed)};

    FeedVerdict verdict{parsed->published, std::nullopt};
    // Keeps the highest usable build whatever the order. With running build 40, skipped 41, and
    // releases 41, 45 (no archive for this machine) and 43, the 41 is skipped, 45 is not usable
    // and the offer is 43.
    for (const auto& release : parsed->releases) {
        if (release.build <= context.runningBuild)
            continue;
        if (context.skippedBuild && release.build <= *context.skippedBuild)
            continue;
        if (verdict.offer && release.build <= verdict.offer->release.build)
            continue;
        if (auto offer = usable(release, context.architecture))
            verdict.offer = std::move(offer);
    }
    return verdict;
}

}  // namespace tessary::updates
