// The feed's format, its signature, and what a fetched feed offers.

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include "UpdateFixtures.h"
#include "updates/Feed.h"
#include "updates/FeedEvaluation.h"
#include "updates/Signing.h"

namespace tessary::updates {
namespace {

using testing::testPublicKey;
using testing::testSecretKey;
using Kind = UpdateError::Kind;

constexpr std::int64_t published = 1'750'000'000;  // 2025-06-15

Feed sampleFeed() {
    Feed feed;
    feed.published = published;
    feed.expires = published + 30 * 24 * 3600;
    Release newer;
    newer.build = 210;
    newer.version = "2.1.0";
    newer.informationOnly = true;
    newer.informationURL = "https://tessary.app/2.1";
    newer.notesURL = "https://tessary.app/notes/2.1";
    Release current;
    current.build = 200;
    current.version = "2.0.0";
    current.critical = true;
    current.notes = "Faster start.\nFewer surprises.";
    current.archives["amd64"] = {"https://dl.tessary.app/tessary-2.0.0-linux-amd64.tar.xz", 4096,
                                 testing::sha256("amd64")};
    current.archives["arm64"] = {"https://dl.tessary.app/tessary-2.0.0-linux-arm64.tar.xz", 8192,
                                 testing::sha256("arm64")};
    feed.releases = {newer, current};
    return feed;
}

TEST(Feed, ReadsBackWhatItWrites) {
    const Feed feed = sampleFeed();
    const std::string text = feedJSON(feed);
    const auto read = parseFeed(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, feed);
    EXPECT_EQ(feedJSON(*read), text) << "writing is stable, so re-signing changes nothing else";
    EXPECT_NE(text.find("\"published\": \"2025-06-15T15:06:40Z\""), std::string::npos) << text;
}

// The seconds of a UTC date, from GLib rather than from the code under test.
std::int64_t utcSeconds(int year, int month, int day) {
    GDateTime* time = g_date_time_new_utc(year, month, day, 0, 0, 0);
    const std::int64_t seconds = g_date_time_to_unix(time);
    g_date_time_unref(time);
    return seconds;
}

// Whatever the app reads, the release tool can write again and the app reads
// the same: re-signing a feed changes nothing but its dates.
TEST(Feed, WritesAgainEverythingItReads) {
    struct Case {
        const char* name;
        std::function<void(Feed&)> change;
    };
    const Case cases[] = {
        {"the sample", [](Feed&) {}},
        {"published before the year 1000",
         [](Feed& f) { f.published = utcSeconds(999, 3, 1) + 3661; }},
        {"the first and the last year written",
         [](Feed& f) {
             f.published = utcSeconds(1, 1, 1);
             f.expires = utcSeconds(9999, 12, 31) + 86399;
         }},
        {"an information page beside an archive",
         [](Feed& f) { f.releases[1].informationURL = "https://tessary.app/2.0"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed = sampleFeed();
        c.change(feed);
        const std::string text = feedJSON(feed);
        const auto read = parseFeed(text);
        if (!read) {
            ADD_FAILURE() << read.error() << "\n" << text;
            continue;
        }
        EXPECT_EQ(*read, feed);
        EXPECT_EQ(feedJSON(*read), text);
    }
}

TEST(Feed, RefusesMembersOfTheWrongShape) {
    // Each case replaces one piece of the sample's text.
    struct Case {
        const char* from;
        const char* to;
        const char* problem;
    };
    const Case cases[] = {
        {R"("format": 1)", R"("format": 2)", "feed.format: expected 1"},
        {R"("published": "2025-06-15T15:06:40Z")", R"("published": "2025-06-15T15:06:40")",
         "feed.published: expected a date and time"},
        {R"("expires": ")", R"("expiry": ")", "feed.expires: missing"},
        {R"("build": "200")", R"("build": "0200")", "feed.releases[1].build: expected a build"},
        {R"("build": "200")", R"("build": 200)", "feed.releases[1].build: expected a string"},
        {R"("build": "200")", R"("build": "-200")", "feed.releases[1].build: expected a build"},
        {R"("critical": true)", R"("critical": "yes")",
         "feed.releases[1].critical: expected true or false"},
        {"https://dl.tessary.app/tessary-2.0.0-linux-amd64",
         "http://dl.tessary.app/tessary-2.0.0-linux-amd64",
         "feed.releases[1].archives.amd64.url: expected an https address"},
        {"https://dl.tessary.app/tessary-2.0.0-linux-arm64",
         "https://maya:secret@dl.tessary.app/tessary-2.0.0-linux-arm64",
         "feed.releases[1].archives.arm64.url: expected an https address"},
        {R"("length": 4096)", R"("length": 0)", "feed.releases[1].archives.amd64.length"},
        {R"("length": 4096)", R"("length": -4096)", "feed.releases[1].archives.amd64.length"},
        {R"("length": 4096)", R"("length": "4096")", "feed.releases[1].archives.amd64.length"},
        {R"("sha256": ")", R"("sha256": "zz)", "feed.releases[1].archives.amd64.sha256"},
        {R"("informationURL": "https://tessary.app/2.1")", R"("informationURL": null)",
         "feed.releases[0].informationURL: missing for an information-only release"},
        {R"("notesURL": "https://tessary.app/notes/2.1")",
         R"("notesURL": "https://tessary.app/notes/2.1", "notes": "and text")",
         "feed.releases[0]: notes and notesURL cannot both be given"},
        {R"("releases": [)", R"("releases": {"x": [)", "not JSON"},
    };
    const std::string base = feedJSON(sampleFeed());
    for (const auto& c : cases) {
        std::string text = base;
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string_view(c.from).size(), c.to);
        const auto read = parseFeed(text);
        ASSERT_FALSE(read) << c.to;
        EXPECT_TRUE(read.error().starts_with(c.problem)) << read.error();
    }
    // Members the app does not know are left alone.
    std::string extended = base;
    extended.replace(extended.find(R"("format": 1)"), 11, R"("format": 1, "channel": "beta")");
    EXPECT_TRUE(parseFeed(extended));
}

TEST(Feed, BuildNumbersAndTimes) {
    const std::pair<const char*, std::optional<std::uint64_t>> builds[] = {
        {"0", 0},    {"42", 42},  {"18446744073709551615", std::nullopt},
        {"", {}},    {"007", {}}, {"+4", {}},
        {"4.2", {}}, {" 42", {}}, {"9999999999999999999", 9999999999999999999ull},
    };
    for (const auto& [text, expected] : builds)
        EXPECT_EQ(parseBuildNumber(text), expected) << text;

    const std::pair<const char*, std::optional<std::int64_t>> times[] = {
        {"2025-06-15T15:06:40Z", published},
        {"2025-06-15T17:06:40+02:00", published},
        {"2025-06-15T15:06:40", std::nullopt},  // no zone: whose local time?
        {"2025-06-15 15:06:40Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"0999-03-01T00:00:00Z", utcSeconds(999, 3, 1)},
        // Within the years written, but not once the offset is applied.
        {"0001-01-01T00:00:00+01:00", std::nullopt},
        {"9999-12-31T23:59:59-01:00", std::nullopt},
    };
    for (const auto& [text, expected] : times)
        EXPECT_EQ(parseFeedTime(text), expected) << text;
    EXPECT_EQ(feedTime(published), "2025-06-15T15:06:40Z");
    EXPECT_EQ(feedTime(utcSeconds(999, 3, 1)), "0999-03-01T00:00:00Z");
    EXPECT_EQ(feedTime(utcSeconds(1, 1, 1)), "0001-01-01T00:00:00Z");
}

TEST(Signing, StrictBase64AndSignatures) {
    const auto pair = makeKeyPair();
    EXPECT_EQ(publicKeyOf(pair.secretKey), pair.publicKey);
    const std::string message = "{\"format\":1}";
    const Signature signature = sign(message, pair.secretKey);
    EXPECT_TRUE(verifySignature(message, signature, pair.publicKey));
    EXPECT_FALSE(verifySignature(message + " ", signature, pair.publicKey));
    EXPECT_FALSE(verifySignature(message, signature, testPublicKey()));

    const std::string text = signatureText(signature);
    EXPECT_EQ(parseSignatureText(text), signature);
    EXPECT_EQ(parseSignatureText(text.substr(0, text.size() - 1) + "\r\n"), signature);
    EXPECT_FALSE(parseSignatureText(" " + text));
    EXPECT_FALSE(parseSignatureText(text + "\n"));
    EXPECT_FALSE(parseSignatureText(text.substr(0, 40)));

    // The bits after the last whole byte are zero in the encoder's text; any
    // other value there decodes to the same bytes and is refused, for the
    // signature (one byte in its last group) and the key (two bytes).
    const auto nonCanonical = [](std::string encoded) {
        const std::string letters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto last = encoded.find_first_of('=') - 1;
        encoded[last] = letters[letters.find(encoded[last]) + 1];
        return encoded;
    };
    const std::string signatureLine = encodeBase64(signature);
    const std::string keyLine = encodeBase64(pair.publicKey);
    ASSERT_TRUE(signatureLine.ends_with("==") && !keyLine.ends_with("==")) << keyLine;
    EXPECT_EQ(decodeBase64Array<32>(keyLine), pair.publicKey);
    EXPECT_FALSE(parseSignatureText(nonCanonical(signatureLine)));
    EXPECT_FALSE(parseSignatureText(nonCanonical(signatureLine) + "\n"));
    EXPECT_FALSE(decodeBase64Array<32>(nonCanonical(keyLine)));
    EXPECT_FALSE(decodeBase64("QR==", 1));
    EXPECT_EQ(decodeBase64("QQ==", 1), std::vector<std::uint8_t>{'A'});
}

// A feed as the server would hold it: its text and its signature's text.
struct Served {
    std::string feed;
    std::optional<std::string> signature;
};

Served signedServed(const Feed& feed, const SecretKey& key = testSecretKey()) {
    const std::string text = feedJSON(feed);
    return {text, signatureText(sign(text, key))};
}

TEST(FeedEvaluation, TrustsOnlyAFreshFeedSignedWithTheAppsKey) {
    const FeedCheckContext context{100, "amd64", published + 3600, std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        std::function<void(Served&, FeedCheckContext&)> change;
        std::optional<Kind> refusal;
        std::optional<std::uint64_t> offered;
    };
    const Case cases[] = {
        {"signed and newer", [](Served&, FeedCheckContext&) {}, {}, 200},
        {"unsigned",
         [](Served& s, FeedCheckContext&) { s.signature.reset(); },
         Kind::unsignedFeed,
         {}},
        {"empty signature",
         [](Served& s, FeedCheckContext&) { s.signature = ""; },
         Kind::unsignedFeed,
         {}},
        {"signed with another key",
         [](Served& s, FeedCheckContext&) {
             s = signedServed(sampleFeed(), makeKeyPair().secretKey);
         },
         Kind::badSignature,
         {}},
        {"changed after signing",
         [](Served& s, FeedCheckContext&) { s.feed.replace(s.feed.find("2.0.0"), 5, "2.0.1"); },
         Kind::badSignature,
         {}},
        {"signature not Base64",
         [](Served& s, FeedCheckContext&) { s.signature = "sig!"; },
         Kind::badSignature,
         {}},
        {"older than one accepted",
         [](Served&, FeedCheckContext& c) { c.newestAccepted = published + 1; },
         Kind::olderFeed,
         {}},
        {"as old as the one accepted",
         [](Served&, FeedCheckContext& c) { c.newestAccepted = published; },
         {},
         200},
        {"expired",
         [](Served&, FeedCheckContext& c) { c.now = published + 30 * 24 * 3600; },
         Kind::expiredFeed,
         {}},
        {"dated a year ahead of the clock",
         [](Served&, FeedCheckContext& c) { c.now = published - 365 * 24 * 3600; },
         Kind::futureFeed,
         {}},
        {"dated just over a day ahead",
         [](Served&, FeedCheckContext& c) { c.now = published - feedClockAllowance - 1; },
         Kind::futureFeed,
         {}},
        {"dated a day ahead, as far as clocks may differ",
         [](Served&, FeedCheckContext& c) { c.now = published - feedClockAllowance; },
         {},
         200},
        {"dated ahead and older than one accepted: the date is the reason",
         [](Served&, FeedCheckContext& c) {
             c.now = published - 365 * 24 * 3600;
             c.newestAccepted = published + 1;
         },
         Kind::futureFeed,
         {}},
        {"not newer than the running build",
         [](Served&, FeedCheckContext& c) { c.runningBuild = 200; },
         {},
         {}},
        {"newer than every release",
         [](Served&, FeedCheckContext& c) { c.runningBuild = 500; },
         {},
         {}},
        {"skipped by the user", [](Served&, FeedCheckContext& c) { c.skippedBuild = 200; }, {}, {}},
        {"an older build skipped",
         [](Served&, FeedCheckContext& c) { c.skippedBuild = 150; },
         {},
         200},
        {"no archive for this machine",
         [](Served&, FeedCheckContext& c) { c.architecture = "riscv64"; },
         {},
         {}},
        {"signed but not a feed",
         [](Served& s, FeedCheckContext&) {
             s.feed = "[]";
             s.signature = signatureText(sign(s.feed, testSecretKey()));
         },
         Kind::unreadableFeed,
         {}},
    };
    // The newest release is information-only; with a release for this
    // machine older than it, the newest wins.
    Feed onlyArchives = sampleFeed();
    onlyArchives.releases.erase(onlyArchives.releases.begin());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Served served = signedServed(onlyArchives);
        FeedCheckContext changed = context;
        c.change(served, changed);
        const auto verdict = evaluateFeed(
            served.feed,
            served.signature ? std::optional<std::string_view>(*served.signature) : std::nullopt,
            testPublicKey(), changed);
        if (c.refusal) {
            ASSERT_FALSE(verdict);
            EXPECT_EQ(verdict.error().kind, *c.refusal);
            continue;
        }
        ASSERT_TRUE(verdict) << verdict.error().text;
        EXPECT_EQ(verdict->published, published);
        EXPECT_EQ(verdict->offer ? std::optional(verdict->offer->release.build) : std::nullopt,
                  c.offered);
    }

    const Served withInformation = signedServed(sampleFeed());
    const auto verdict =
        evaluateFeed(withInformation.feed, *withInformation.signature, testPublicKey(), context);
    ASSERT_TRUE(verdict && verdict->offer);
    EXPECT_EQ(verdict->offer->release.build, 210u);
    EXPECT_FALSE(verdict->offer->archive) << "an information-only release has nothing to download";
}

}  // namespace
}  // namespace tessary::updates
