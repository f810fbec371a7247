// The release tool as a release manager runs it: a key pair, a bundle
// archive added to a new feed, the feed signed, and an app's view of it.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestFolder.h"
#include "UpdateFixtures.h"
#include "updates/FeedEvaluation.h"

namespace tessary::updates {
namespace {

// A status of -1 means the tool could not be spawned or did not exit normally.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the release tool named by TESSARY_RELEASE_TOOL with the environment of the test, waits for
// it, and collects its exit status and both outputs.
ToolRun release(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{TESSARY_RELEASE_TOOL};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    // g_spawn_sync needs a null-terminated argument vector; without a search-path flag, argv[0]
    // has to be a full path.
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    ToolRun run;
    if (g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                     nullptr, &out, &err, &wait, nullptr)) {
        // A tool ended by a signal is given -1, just like one that could not be spawned.
        run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return run;
}

class ReleaseToolTest : public ::testing::Test {
  protected:
    // Each test starts from a bundle of build 200, version 2.0.0, under build/Tessary, from which
    // its archives are packed.
    ReleaseToolTest() { testing::writeBundle(root / "build" / "Tessary", "200", "2.0.0"); }

    // Packs the built bundle under a top-level Tessary folder, plus any extra items, into an
    // archive in the test folder; the file name counts, because `add` checks it against the
    // bundle's version and platform.
    std::string archiveNamed(const std::string& name,
                             std::vector<testing::ArchiveItem> extra = {}) {
        auto items = testing::itemsOf(root / "build" / "Tessary", "Tessary");
        items.insert(items.end(), extra.begin(), extra.end());
        const auto path = root / name;
        testing::writeArchive(path, items);
        return path.string();
    }

    tessary::testing::TestFolder folder;
    std::filesystem::path root{folder.path()};
    std::string feed = (root / "feed.json").string();
    std::string secret = (root / "signing.key").string();
};

TEST_F(ReleaseToolTest, MakesAKeyAddsAnArchiveAndSignsTheFeed) {
    const ToolRun keygen = release({"keygen", secret});
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    // keygen prints the public key on its first line, as base64 of 32 bytes.
    const std::string publicKeyText = keygen.out.substr(0, keygen.out.find('\n'));
    const auto publicKey = decodeBase64Array<32>(publicKeyText);
    ASSERT_TRUE(publicKey) << keygen.out;
    struct stat info {};
    ::stat(secret.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the secret key is the owner's alone";
    // A second keygen on the same path must exit 1 and leave the first key in place.
    EXPECT_EQ(release({"keygen", secret}).status, 1) << "an existing key is never replaced";
    EXPECT_EQ(release({"public-key", secret}).out, keygen.out);

    const auto archive = archiveNamed("tessary-2.0.0-linux-amd64.tar.xz");
    const std::string url = "https://dl.tessary.app/tessary-2.0.0-linux-amd64.tar.xz";
    const std::string notes = (root / "notes.txt").string();
    testing::writeFile(notes, "Faster start.");
    const ToolRun added = release({"add", feed, archive, url, "--notes", notes});
    ASSERT_EQ(added.status, 0) << added.err;
    const ToolRun signedFeed = release({"sign", feed, secret, "--days", "7"});
    ASSERT_EQ(signedFeed.status, 0) << signedFeed.err;
    EXPECT_EQ(release({"verify", feed, publicKeyText}).status, 0);

    const std::string text = testing::readFile(feed);
    const std::string signature = testing::readFile(feed + ".sig");
    // g_get_real_time gives microseconds; the feed's dates are compared in seconds.
    const auto now = g_get_real_time() / G_USEC_PER_SEC;
    // The feed is evaluated as an app of build 100 on amd64 would do, so build 200 has to come out
    // as the offer.
    const auto verdict =
        evaluateFeed(text, signature, *publicKey, {100, "amd64", now, std::nullopt, std::nullopt});
    ASSERT_TRUE(verdict) << verdict.error().text;
    ASSERT_TRUE(verdict->offer);
    EXPECT_EQ(verdict->offer->release.build, 200u);
    EXPECT_EQ(verdict->offer->release.version, "2.0.0");
    EXPECT_EQ(verdict->offer->release.notes, "Faster start.");
    const std::string bytes = testing::readFile(archive);
    EXPECT_EQ(verdict->offer->archive, (ArchiveEntry{url, bytes.size(), testing::sha256(bytes)}));
    const auto parsed = parseFeed(text);
    ASSERT_TRUE(parsed);
    // With --days 7 the feed must stay valid for at least 7 × 24 × 3600 = 604800 seconds after it
    // was published.
    EXPECT_GE(parsed->expires - parsed->published, 7 * 24 * 3600);

    // Any change to the signed feed shows.
    testing::writeFile(feed, text + " ");
    // A single trailing space changes the signed bytes, so verification must fail with status 1.
    EXPECT_EQ(release({"verify", feed, publicKeyText}).status, 1);
}

// `verify` passes a feed only when the app would take it, and otherwise
// says why in the app's own words.
TEST_F(ReleaseToolTest, VerifyRefusesWhatTheAppWouldRefuse) {
    using Kind = UpdateError::Kind;
    const std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
    const std::int64_t day = 24 * 3600;
    struct Published {
        std::string feed;
        std::optional<std::string> signature;
    };
    // Builds a feed with the given dates and notes and signs it with the test key, so that each
    // case changes just one thing the app would object to.
    const auto signedFeed = [&](std::int64_t published, std::int64_t expires,
                                const std::string& notes = "Faster start.") {
        Feed feed = testing::feedOffering(200, "2.0.0", "https://dl.tessary.app/t.tar.xz",
                                          "archive", published);
        feed.expires = expires;
        feed.releases.front().notes = notes;
        const std::string text = feedJSON(feed);
        return Published{text, signatureText(sign(text, testing::testSecretKey()))};
    };
    struct Case {
        const char* name;
        Published published;
        std::optional<Kind> refusal;
    };
    Published unsignedFeed = signedFeed(now - 60, now + day);
    // Dropping the signature means no .sig file is written for that case.
    unsignedFeed.signature.reset();
    // The padding goes after a valid signature, so only the file's size can be the reason for the
    // badSignature refusal.
    Published paddedSignature = signedFeed(now - 60, now + day);
    *paddedSignature.signature += std::string(1100, '\n');
    const Case cases[] = {
        {"fresh and signed", signedFeed(now - 60, now + day), std::nullopt},
        {"expired", signedFeed(now - 2 * day, now - day), Kind::expiredFeed},
        {"dated a year ahead", signedFeed(now + 365 * day, now + 366 * day), Kind::futureFeed},
        {"no signature file", unsignedFeed, Kind::unsignedFeed},
        {"a signature file over its limit", paddedSignature, Kind::badSignature},
        {"a feed over its limit", signedFeed(now - 60, now + day, std::string(1 << 20, 'x')),
         Kind::feedTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A .sig left by the previous case is removed first, so the unsigned case really has none.
        std::filesystem::remove(feed + ".sig");
        testing::writeFile(feed, c.published.feed);
        if (c.published.signature)
            testing::writeFile(feed + ".sig", *c.published.signature);
        const ToolRun run = release({"verify", feed, testing::testPublicKeyText()});
        if (!c.refusal) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1);
        // The tool's error output has to contain the app's own message for that kind of refusal.
        EXPECT_NE(run.err.find(UpdateError::make(*c.refusal).text), std::string::npos) << run.err;
    }
}

TEST_F(ReleaseToolTest, RefusesArchivesTheAppWouldRefuse) {
    struct Case {
        const char* name;
        std::string archive;
        std::string url;
        const char* says;
    };
    // Each archive breaks one rule the app keeps: a file name whose version differs from the
    // bundle's, a name that is not a bundle archive's, a plain http address, or a link that points
    // out of the bundle.
    const Case cases[] = {
        {"file name of another version", archiveNamed("tessary-2.0.1-linux-amd64.tar.xz"),
         "https://dl.tessary.app/a.tar.xz", "names version 2.0.0"},
        {"not named as a bundle archive", archiveNamed("tessary.tar.xz"),
         "https://dl.tessary.app/a.tar.xz", "is not named"},
        {"plain http", archiveNamed("tessary-2.0.0-linux-amd64.tar.xz"),
         "http://dl.tessary.app/a.tar.xz", "https"},
        {"a link out of the bundle",
         archiveNamed("tessary-2.0.0-linux-arm64.tar.xz",
                      {{"Tessary/etc", testing::ArchiveItem::Type::link, "../../etc"}}),
         "https://dl.tessary.app/a.tar.xz", "the app would refuse it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = release({"add", feed, c.archive, c.url});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The feed file is never created in this test, so its absence shows that a refused `add`
        // leaves nothing behind.
        EXPECT_FALSE(std::filesystem::exists(feed)) << "no feed is written";
    }
    // An unknown command exits 2, which keeps it apart from the status 1 of a refusal.
    EXPECT_EQ(release({"frobnicate"}).status, 2);
}

}  // namespace
}  // namespace tessary::updates
