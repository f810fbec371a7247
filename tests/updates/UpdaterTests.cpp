// The updater end to end against an HTTPS server on loopback: an update
// offered, downloaded, verified, unpacked and swapped in; every refusal with
// its text and nothing changed on disk; the schedule of automatic checks.

#include "UpdaterHarness.h"
#include "core/VirtualScheduler.h"
#include "integrations/AppUpdater.h"

namespace tessary::updates::testing {
namespace {

using Kind = UpdateError::Kind;
using Shown = FakeUpdateWindows::Shown;
using namespace std::chrono_literals;

// The whole successful cycle: check, offer, download, verify, wait for the user's answer, then
// swap the bundles and hand over a relaunch plan.
TEST(Updater, OffersDownloadsVerifiesAndSwapsInANewerRelease) {
    UpdateScene s;
    Updater& updater = s.makeUpdater();
    EXPECT_TRUE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    // While a cycle runs, a further check is refused.
    EXPECT_FALSE(updater.canCheckForUpdates()) << "one cycle at a time";
    ASSERT_TRUE(s.showing(Shown::available));
    EXPECT_EQ(s.windows.available->version, "2.0");
    EXPECT_EQ(s.windows.available->runningVersion, "1.0");
    EXPECT_EQ(s.windows.available->notes, "What is new in 2.0.");
    // The accepted feed's date, now - 60 as the scene published it, is stored so that older feeds
    // can be refused later.
    EXPECT_EQ(s.defaults.number(UpdaterKeys::feedPublished), static_cast<double>(s.now - 60));

    s.windows.choose(UpdateChoice::install);
    ASSERT_TRUE(s.showing(Shown::ready));
    ASSERT_FALSE(s.windows.progress.empty());
    // The last progress report counts the whole archive as received, as both its done and total
    // figures.
    EXPECT_EQ(s.windows.progress.back(),
              std::make_pair(std::uint64_t(s.archive.size()), std::uint64_t(s.archive.size())));
    EXPECT_TRUE(std::filesystem::exists(s.bundle / "Resources" / "Info.json"));
    // The new bundle is only swapped in after answerReady, so the installed build is still 100
    // here.
    EXPECT_EQ(HostBundle::load(s.bundle).build(), 100u) << "nothing is in place before the answer";

    s.windows.answerReady(true);
    // The plan is checked right after the answer, without running the loop, so the swap and the
    // relaunch call happen within answerReady.
    ASSERT_EQ(s.plans.size(), 1u);
    const RelaunchPlan& plan = s.plans.front();
    EXPECT_EQ(HostBundle::load(s.bundle).build(), 200u);
    EXPECT_EQ(HostBundle::load(plan.staging.bundle()).build(), 100u) << "the old bundle is kept";
    // Staging lives in the same folder as the bundle, next to it.
    EXPECT_EQ(plan.staging.path().parent_path(), s.bundle.parent_path());
    EXPECT_EQ(plan.newBuild, 200u);
    EXPECT_EQ(plan.oldBuild, 100u);
    EXPECT_EQ(plan.arguments, (std::vector<std::string>{"--repo", "/work/repo"}));
    // The downloaded archive is removed from staging once it has been unpacked.
    EXPECT_FALSE(std::filesystem::exists(plan.staging.path() / "update.tar.xz"));
}

// Each refusal: the user checks (and, where the feed offers an update, asks
// to install it), sees the refusal's text, and the bundle and the folder
// around it are as they were.
TEST(Updater, RefusesEachBadFeedOrArchiveWithItsTextAndChangesNothing) {
    // A case names a refusal, the change that provokes it, and the error kind the updater must
    // report.
    struct Case {
        const char* name;
        std::function<void(UpdateScene&)> arrange;
        Kind refusal;
    };
    // Rebuilds the scene's own feed, applies one change, and re-signs it with the test key, so the
    // change is the only difference from a feed that would be accepted.
    const auto republish = [](UpdateScene& h, auto change) {
        Feed feed = feedOffering(200, "2.0", h.server.url(UpdateScene::archiveRoute), h.archive,
                                 h.now - 60);
        change(feed);
        h.publish(feed);
    };
    const Case cases[] = {
        {"expired", [&](UpdateScene& h) { republish(h, [&](Feed& f) { f.expires = h.now - 1; }); },
         Kind::expiredFeed},
        {"dated a year ahead",
         [&](UpdateScene& h) {
             // Moving the expiry too keeps the feed unexpired, so the only reason to refuse it is
             // its future date.
             republish(h, [&](Feed& f) {
                 f.published = h.now + 365 * 24 * 3600;
                 f.expires = f.published + 24 * 3600;
             });
         },
         Kind::futureFeed},
        {"older than a feed already seen",
         [](UpdateScene& h) {
             (void)h.defaults.setNumber(UpdaterKeys::feedPublished, double(h.now));
         },
         Kind::olderFeed},
        {"unsigned", [](UpdateScene& h) { h.server.remove("/feed.json.sig"); }, Kind::unsignedFeed},
        {"signed with another key",
         [](UpdateScene& h) {
             // A freshly made key signs the feed, so the signature does not match the public key
             // in the bundle's Info.json.
             h.publish(feedOffering(200, "2.0", h.server.url(UpdateScene::archiveRoute), h.archive,
                                    h.now - 60),
                       makeKeyPair().secretKey);
         },
         Kind::badSignature},
        {"changed after signing",
         [](UpdateScene& h) {
             std::string changed = h.feedText;
             // Replaces "What" with "Look" in the served feed while the old signature stays in
             // place.
             changed.replace(changed.find("What is new"), 4, "Look");
             h.server.serve("/feed.json", {200, changed});
         },
         Kind::badSignature},
        {"feed redirected to http",
         [](UpdateScene& h) {
             auto plain = h.server.url("/feed.json");
             plain.replace(0, 5, "http");
             h.server.serve("/feed.json", {302, "", {{"Location", plain}}});
         },
         Kind::insecureRedirect},
        {"feed not found", [](UpdateScene& h) { h.server.remove("/feed.json"); }, Kind::notFound},
        {"feed too large", [](UpdateScene& h) { h.limits.feedBytes = 100; }, Kind::feedTooLarge},
        {"server gone", [](UpdateScene& h) { h.server.stop(); }, Kind::offline},
        {"server silent",
         [](UpdateScene& h) {
             // The route is served with its last flag set, which this case names a silent server;
             // with a 2 s feed deadline the check must end as timedOut.
             h.limits.feedDeadline = 2s;
             h.server.serve("/feed.json", {200, "", {}, true});
         },
         Kind::timedOut},
        {"archive redirected to http",
         [](UpdateScene& h) {
             auto plain = h.server.url(UpdateScene::archiveRoute);
             plain.replace(0, 5, "http");
             h.server.serve(UpdateScene::archiveRoute, {301, "", {{"Location", plain}}});
         },
         Kind::insecureRedirect},
        {"archive truncated",
         [](UpdateScene& h) { h.serveArchive(h.archive.substr(0, h.archive.size() - 100)); },
         Kind::archiveDamaged},
        {"archive altered",
         [](UpdateScene& h) {
             std::string altered = h.archive;
             // Flipping one bit in the middle keeps the length, so only the digest comparison can
             // catch it.
             altered[altered.size() / 2] ^= 0x20;
             h.serveArchive(altered);
         },
         Kind::archiveDamaged},
        {"archive longer than signed", [](UpdateScene& h) { h.serveArchive(h.archive + "!"); },
         Kind::archiveDamaged},
        {"archive larger than allowed",
         [](UpdateScene& h) { h.limits.archiveBytes = h.archive.size() - 1; },
         Kind::archiveTooLarge},
        {"archive of another version",
         [&](UpdateScene& h) {
             // Info.json is replaced with only these two keys, so the archive's bundle says build
             // 201 while the feed offers 200.
             writeInfo(h.release,
                       {{"CFBundleVersion", "201"}, {"CFBundleShortVersionString", "2.0.1"}});
             writeArchive(h.archivePath, itemsOf(h.release, "Tessary"));
             h.archive = readFile(h.archivePath);
             h.serveArchive(h.archive);
             // The unchanged republish recomputes size and digest for the new archive, so download
             // and verification pass and the bundle check is what refuses it.
             republish(h, [](Feed&) {});
         },
         Kind::notABundle},
        {"archive with a link out of the bundle",
         [&](UpdateScene& h) {
             auto items = itemsOf(h.release, "Tessary");
             // From Tessary/Resources, "../../.." climbs above the bundle's top folder.
             items.push_back({"Tessary/Resources/home", ArchiveItem::Type::link, "../../.."});
             writeArchive(h.archivePath, items);
             h.archive = readFile(h.archivePath);
             h.serveArchive(h.archive);
             republish(h, [](Feed&) {});
         },
         Kind::archiveDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and bundle for each case.
        auto h = std::make_unique<UpdateScene>();
        // Arranging happens before makeUpdater because environment() copies `limits` when the
        // updater is made.
        c.arrange(*h);
        // Taken after arranging, so the case's own writes outside the bundle are not counted as
        // changes by the updater.
        const auto before = treePicture(h->bundle);
        Updater& updater = h->makeUpdater();
        updater.checkForUpdates();
        // Feed refusals stop at the error window; archive refusals first show the offer and fail
        // only after Install.
        ASSERT_TRUE(runUntil([&] {
            return h->windows.shown == Shown::error || h->windows.shown == Shown::available;
        }));
        if (h->windows.shown == Shown::available) {
            h->windows.choose(UpdateChoice::install);
            ASSERT_TRUE(h->showing(Shown::error))
                << "showing " << static_cast<int>(h->windows.shown) << ": " << h->windows.text;
        }
        EXPECT_EQ(h->windows.text, UpdateError::make(c.refusal).text);
        EXPECT_EQ(updater.lastError()->kind, c.refusal);
        h->windows.acknowledge();
        EXPECT_EQ(h->windows.shown, Shown::none);
        EXPECT_FALSE(updater.sessionInProgress());
        EXPECT_TRUE(h->plans.empty());
        // The picture includes the names beside the bundle, so this also shows that no download or
        // staging folder was left behind.
        EXPECT_EQ(treePicture(h->bundle), before);
    }
}

// 365 days in seconds: 31,536,000.
constexpr std::int64_t yearAhead = 365 * 24 * 3600;

// A feed dated in the future is refused, and its date is not kept to hold
// against the correctly dated feeds after it.
TEST(Updater, AFeedDatedInTheFutureIsRefusedAndItsDateNotKept) {
    UpdateScene s;
    Feed ahead =
        feedOffering(200, "2.0", s.server.url(UpdateScene::archiveRoute), s.archive, s.now);
    ahead.published = s.now + yearAhead;
    ahead.expires = ahead.published + 24 * 3600;
    s.publish(ahead);
    Updater& updater = s.makeUpdater();
    updater.checkForUpdates();
    ASSERT_TRUE(s.showing(Shown::error));
    EXPECT_EQ(s.windows.text, UpdateError::make(Kind::futureFeed).text);
    // The stored date would have been a year ahead; since nothing is stored, later feeds dated
    // correctly are not refused as older.
    EXPECT_FALSE(s.defaults.number(UpdaterKeys::feedPublished)) << "a refused feed leaves no date";
    s.windows.acknowledge();
}

// A date kept from a feed dated in the future (when such feeds were taken)
// does not hold back the correctly dated feeds after it, and the next one
// accepted replaces it.
TEST(Updater, ADateKeptFromAFeedDatedInTheFutureHoldsNothingBack) {
    UpdateScene kept;
    (void)kept.defaults.setNumber(UpdaterKeys::feedPublished, double(kept.now + yearAhead));
    kept.makeUpdater().checkForUpdates();
    ASSERT_TRUE(kept.showing(Shown::available)) << kept.windows.text;
    // Accepting the feed replaces the stored future date with the feed's own date.
    EXPECT_EQ(kept.defaults.number(UpdaterKeys::feedPublished), double(kept.now - 60));
}

// A check the user asks for says so at once, while a slow server keeps it
// waiting, and Cancel ends it: the server is left, and the next check starts
// afresh.
TEST(Updater, ACheckTheUserAsksForShowsAtOnceAndCanBeCancelled) {
    UpdateScene s;
    const std::string feed = s.feedText;
    // Served with the same held flag as the silent-server case, so the check keeps waiting for an
    // answer.
    s.server.serve("/feed.json", {200, "", {}, true});
    Updater& updater = s.makeUpdater();
    updater.checkForUpdates();
    // The checking window appears within checkForUpdates, before the loop has run.
    EXPECT_EQ(s.windows.shown, Shown::checking) << "before the server answers anything";
    ASSERT_TRUE(runUntil([&] { return s.server.requests("/feed.json") == 1; }));
    EXPECT_EQ(s.windows.shown, Shown::checking);
    EXPECT_FALSE(updater.canCheckForUpdates());

    // Cancelling takes effect at once: the window closes and the updater is ready for a new check,
    // without recording an error.
    s.windows.cancelCheck();
    EXPECT_EQ(s.windows.shown, Shown::none);
    EXPECT_FALSE(updater.sessionInProgress());
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.lastError()) << "cancelling is no failure";

    s.server.serve("/feed.json", {200, feed});
    // Clearing the history lets the next cycle's windows be compared on their own.
    s.windows.history.clear();
    updater.checkForUpdates();
    ASSERT_TRUE(s.showing(Shown::available));
    EXPECT_EQ(s.windows.history, (std::vector<Shown>{Shown::checking, Shown::available}));
    // The second check sends its own request instead of reusing the cancelled one.
    EXPECT_EQ(s.server.requests("/feed.json"), 2);
}

TEST(Updater, SaysUpToDateWhenNothingIsNewerAndTheAppsClientRefusesTheTestServer) {
    UpdateScene upToDate;
    // Offering build 100, the running build, means nothing is newer; the up-to-date window's text
    // is the running version.
    upToDate.publish(feedOffering(100, "1.0", upToDate.server.url(UpdateScene::archiveRoute),
                                  upToDate.archive, upToDate.now - 60));
    upToDate.makeUpdater().checkForUpdates();
    ASSERT_TRUE(upToDate.showing(Shown::upToDate));
    EXPECT_EQ(upToDate.windows.text, "1.0");
    upToDate.windows.acknowledge();
    EXPECT_FALSE(upToDate.updater->sessionInProgress());

    // The client the app makes trusts the system's store only, so the test's
    // certificate, which nothing on this machine signed, is refused.
    UpdateScene systemTrust;
    // Trusts only the system store, without the test certificate that trustingClient adds.
    systemTrust.client = std::make_unique<HttpsClient>(TrustAnchors::system(), "Tessary tests");
    systemTrust.makeUpdater().checkForUpdates();
    ASSERT_TRUE(systemTrust.showing(Shown::error));
    EXPECT_EQ(systemTrust.windows.text, UpdateError::make(Kind::certificate).text);
    // The certificate is refused before any request is counted at the server.
    EXPECT_EQ(systemTrust.server.requests("/feed.json"), 0) << "no request reached the server";
}

TEST(Updater, CancellingTheDownloadRemovesWhatItFetched) {
    UpdateScene s;
    // The archive route is held, so the download stays in progress until it is cancelled.
    s.server.serve(UpdateScene::archiveRoute, {200, "", {}, true});
    const auto before = treePicture(s.bundle);
    s.makeUpdater().checkForUpdates();
    ASSERT_TRUE(s.showing(Shown::available));
    s.windows.choose(UpdateChoice::install);
    ASSERT_TRUE(s.showing(Shown::downloading));
    EXPECT_EQ(s.windows.text, "2.0");
    ASSERT_TRUE(runUntil([&] { return s.server.requests(UpdateScene::archiveRoute) == 1; }));
    // During the download the neighbours of the bundle differ, which treePicture sees through its
    // sibling names.
    EXPECT_NE(treePicture(s.bundle), before) << "the download goes beside the bundle";
    s.windows.cancelDownload();
    EXPECT_EQ(s.windows.shown, Shown::none);
    EXPECT_FALSE(s.updater->sessionInProgress());
    // After cancelling, the bundle and its folder are as they were before the check.
    EXPECT_EQ(treePicture(s.bundle), before);
}

TEST(Updater, SkippedAndDismissedOffers) {
    UpdateScene s;
    Updater& updater = s.makeUpdater();
    updater.checkForUpdates();
    ASSERT_TRUE(s.showing(Shown::available));
    s.windows.choose(UpdateChoice::skip);
    // Skipping stores the offered build as text.
    EXPECT_EQ(s.defaults.string(UpdaterKeys::skippedBuild), "200");
    EXPECT_FALSE(updater.sessionInProgress());

    // A check the user asks for shows a skipped release again.
    updater.checkForUpdates();
    // Even though build 200 is skipped, a check the user asks for offers it again.
    ASSERT_TRUE(s.showing(Shown::available));
    s.windows.choose(UpdateChoice::dismiss);
    EXPECT_FALSE(updater.sessionInProgress());
    // Dismissing leaves the earlier skip in place.
    EXPECT_EQ(s.defaults.string(UpdaterKeys::skippedBuild), "200");
}

TEST(Updater, ChecksShortlyAfterStartThenDailyAndNeverTwoAtOnce) {
    core::VirtualScheduler timers;
    UpdateScene s;
    s.timers = &timers;
    const std::int64_t start = s.now;
    // The wall clock follows the virtual one.
    const auto began = timers.now();
    // Wall time moves with the virtual clock; for example, advancing 24 h makes it start + 86400.
    const auto wall = [&] {
        return start +
               std::chrono::duration_cast<std::chrono::seconds>(timers.now() - began).count();
    };
    const auto feedRequests = [&] { return s.server.requests("/feed.json"); };
    // Fires due timers, then pumps the GLib loop until the check's session has ended.
    const auto settle = [&] {
        timers.runPending();
        return runUntil([&] { return !s.updater->sessionInProgress(); });
    };
    // Nothing newer is offered, so scheduled checks end by themselves.
    Feed current =
        feedOffering(100, "1.0", s.server.url(UpdateScene::archiveRoute), s.archive, start - 60);
    // Expiring after 30 days keeps the feed valid while virtual time moves forward by more than
    // two days.
    current.expires = start + 30 * 24 * 3600;
    s.publish(current);
    s.wallClock = wall;
    s.makeUpdater();

    // One millisecond before the first-check delay nothing has been asked; the last millisecond
    // triggers the first check.
    timers.advance(UpdaterTiming{}.firstCheckDelay - 1ms);
    EXPECT_EQ(feedRequests(), 0);
    timers.advance(1ms);
    ASSERT_TRUE(settle());
    EXPECT_EQ(feedRequests(), 1) << "the first check comes shortly after start-up";
    EXPECT_EQ(s.windows.history, std::vector<Shown>{Shown::none})
        << "a scheduled check that finds nothing shows nothing";
    // The time of the last check comes from the updater's wall clock, which here is the virtual
    // one.
    EXPECT_EQ(s.defaults.number(UpdaterKeys::lastCheck), double(wall()));

    // The next check comes exactly one day later: at 24 h - 1 s there is still only one request.
    timers.advance(24h - 1s);
    EXPECT_EQ(feedRequests(), 1);
    timers.advance(1s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(feedRequests(), 2) << "then a day later";

    // A check the user started is still running when the schedule comes.
    s.server.serve("/feed.json", {200, "", {}, true});
    // A check started by the user is held by the server and keeps its session open.
    s.updater->checkForUpdates();
    ASSERT_TRUE(runUntil([&] { return feedRequests() == 3; }));
    // 25 h passes the next daily time; pending timers and a few non-blocking loop turns give a
    // scheduled check every chance to reach the server.
    timers.advance(25h);
    timers.runPending();
    for (int turn = 0; turn < 20; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(feedRequests(), 3) << "never two checks at once";
    EXPECT_FALSE(s.updater->canCheckForUpdates());

    // Turned off, no check comes at all.
    s.updater->setAutomaticallyChecksForUpdates(false);
    // Turning checks off is stored in the defaults as well as reported by the updater.
    EXPECT_EQ(s.defaults.boolean(UpdaterKeys::automatic), false);
    EXPECT_FALSE(s.updater->automaticallyChecksForUpdates());
}

TEST(Updater, ARestartAfterASwappedBackUpdateSaysWhatHappened) {
    UpdateScene s;
    (void)s.defaults.setString(UpdaterKeys::rolledBack, "2.0");
    s.makeUpdater();
    ASSERT_TRUE(s.showing(Shown::error));
    EXPECT_EQ(s.windows.text, rolledBackText("2.0", "1.0"));
    // The marker is cleared once shown, so the message comes only at this start.
    EXPECT_FALSE(s.defaults.string(UpdaterKeys::rolledBack)) << "said once";
    s.windows.acknowledge();
    EXPECT_FALSE(s.updater->sessionInProgress());
}

// The app's updater over the real one: a scheduled offer shows in the page
// only; the page's "show update" brings the window; the page installs the
// ready update and the window's later answer goes nowhere.
TEST(Updater, TheAppsUpdaterOffersInThePageAndInstallsFromIt) {
    UpdateScene s;
    core::VirtualScheduler timers;
    s.timers = &timers;
    // The bundle is loaded before AppUpdater is made, since it is given s.host.
    s.host = HostBundle::load(s.bundle);
    integrations::AppUpdater app(s.host, timers,
                                 integrations::AppUpdater::standardFramework(s.environment()),
                                 &s.windows, nullptr);
    timers.runPending();
    ASSERT_TRUE(app.isConfigured());
    EXPECT_TRUE(app.canCheckForUpdates());
    EXPECT_TRUE(app.automaticallyChecksForUpdates());

    // Reaching the first-check delay starts a scheduled check through the virtual timers.
    timers.advance(UpdaterTiming{}.firstCheckDelay);
    ASSERT_TRUE(runUntil([&] { return app.availableUpdate().has_value(); }));
    // The offer is version 2.0, not yet ready to install.
    EXPECT_EQ(app.availableUpdate(), (integrations::AppUpdater::AvailableUpdate{"2.0", false}));
    EXPECT_EQ(s.windows.shown, Shown::none) << "a scheduled, ordinary offer is the page's";
    timers.runPending();
    EXPECT_TRUE(app.canCheckForUpdates()) << "the page may ask to see it";

    app.checkForUpdates();
    // A check asked for from the page opens the offer window at once.
    EXPECT_EQ(s.windows.shown, Shown::available);
    s.windows.choose(UpdateChoice::install);
    ASSERT_TRUE(
        runUntil([&] { return app.availableUpdate() && app.availableUpdate()->isReadyToInstall; }));
    EXPECT_EQ(s.windows.shown, Shown::ready);

    // A version other than the ready one is ignored and no relaunch plan is made.
    app.installUpdate("2.1");
    EXPECT_TRUE(s.plans.empty()) << "another version is ignored";
    app.installUpdate("2.0");
    EXPECT_TRUE(app.isInstalling());
    EXPECT_FALSE(app.availableUpdate());
    ASSERT_EQ(s.plans.size(), 1u);
    EXPECT_EQ(HostBundle::load(s.bundle).build(), 200u);
    // The window answers only after the page has already installed, so its answer makes no second
    // plan and does not stop the install.
    s.windows.answerReady(false);
    EXPECT_EQ(s.plans.size(), 1u);
    EXPECT_TRUE(app.isInstalling()) << "the window's late answer changed nothing";
}

}  // namespace
}  // namespace tessary::updates::testing
