#include "updates/Updater.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>

#include "core/Log.h"
#include "updates/DiskSync.h"
#include "updates/InstallMarker.h"

extern char** environ;

namespace tessary::updates {

namespace {

using Kind = UpdateError::Kind;

constexpr const char* archiveFileName = "update.tar.xz";

std::vector<std::string> processEnvironment() {
    std::vector<std::string> values;
    for (char** entry = environ; entry && *entry; ++entry)
        values.emplace_back(*entry);
    return values;
}

UpdateItem itemOf(const Release& release) {
    return {release.version,        release.build, release.critical, release.informationOnly,
            release.informationURL, release.notes, release.notesURL};
}

}  // namespace

struct Updater::Session {
    std::uint64_t number = 0;
    bool userInitiated = false;
    Stage stage = Stage::checking;
    std::shared_ptr<MemorySink> feed = std::make_shared<MemorySink>();
    std::optional<Offer> offer;
    // Shared with the unpacking thread, so the folder outlives its work.
    std::shared_ptr<StagingFolder> staging;
    std::shared_ptr<FileSink> archive;
    TransferHandle transfer;
};

// What the unpacking thread reads and writes; the main thread does not touch
// it while the thread runs.
struct Updater::Unpacking {
    std::shared_ptr<StagingFolder> staging;
    std::string archive;
    std::filesystem::path destination;
    std::filesystem::path bundle;
    Release release;
    UnpackLimits limits;
    Result<void, UpdateError> outcome;
};

template <class F>
auto Updater::forSession(F f) {
    return lifetime_.guard(
        [this, number = session_ ? session_->number : 0, f = std::move(f)](auto&&... args) mutable {
            if (session_ && session_->number == number)
                f(std::forward<decltype(args)>(args)...);
        });
}

Updater::Updater(HostBundle hostBundle, HostBundle applicationBundle, UserDriver& userDriver,
                 UpdaterEnvironment environment)
    : host_(std::move(hostBundle)),
      application_(std::move(applicationBundle)),
      driver_(userDriver),
      environment_(std::move(environment)),
      configuration_(UpdateConfiguration::read(host_.info)),
      runningBuild_(application_.build()) {
    if (!environment_.wallClock)
        environment_.wallClock = [] { return g_get_real_time() / G_USEC_PER_SEC; };
    automatic_ = environment_.defaults.boolean(UpdaterKeys::automatic).value_or(true);
}

Updater::~Updater() = default;

Status Updater::start() {
    if (started_)
        return {};
    if (!configuration_)
        return fail("This build of Tessary is not set up to update itself.");
    if (!runningBuild_)
        return fail("This build of Tessary has no build number, so it cannot be updated.");
    if (!HttpsClient::systemSupportsTLS())
        return fail(UpdateError::make(Kind::noSecureTransport).text);
    auto lock = BundleLock::shared(application_.directory);
    if (!lock)
        return fail(lock.error());
    bundleLock_ = std::move(*lock);
    // Leftovers of an update that was interrupted go now, not at the next
    // check, which may never come when automatic checks are off.
    removeAbandonedStaging(application_.directory);
    started_ = true;
    publish();
    scheduleNext();

    // A version that did not start was put back by the previous run; say so
    // once, as soon as the app is up.
    if (const auto failed = environment_.defaults.string(UpdaterKeys::rolledBack)) {
        (void)environment_.defaults.remove(UpdaterKeys::rolledBack);
        environment_.scheduler.post(lifetime_.guard([this, failed = *failed] {
            if (session_)
                return;
            session_ = std::make_unique<Session>();
            session_->number = ++sessionNumber_;
            session_->userInitiated = true;
            session_->stage = Stage::notice;
            publish();
            driver_.showUpdaterError(rolledBackText(failed, application_.info.version()),
                                     forSession([this] { end(); }));
        }));
    }
    return {};
}

bool Updater::canCheckForUpdates() const {
    return started_ && (!session_ || session_->stage == Stage::offered);
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled) {
    (void)environment_.defaults.setBoolean(UpdaterKeys::automatic, enabled);
    automatic_ = enabled;
    publish();
    scheduleNext();
}

void Updater::publish() {
    changed.emit();
}

void Updater::scheduleNext() {
    timer_.cancel();
    if (!started_ || !automatic_ || session_)
        return;
    const auto& timing = environment_.timing;
    const auto now = environment_.wallClock();
    const auto last = environment_.defaults.number(UpdaterKeys::lastCheck);
    std::chrono::milliseconds delay = timing.firstCheckDelay;
    if (last) {
        const auto due = std::chrono::seconds(static_cast<std::int64_t>(*last) - now) +
                         std::chrono::duration_cast<std::chrono::seconds>(timing.interval);
        // A last check in the future (the clock was set back) counts as now.
        delay = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(due),
                           timing.firstCheckDelay, timing.interval);
    }
    timer_ = environment_.scheduler.schedule(delay, lifetime_.guard([this] { scheduledCheck(); }));
}

void Updater::scheduledCheck() {
    if (!automatic_ || session_)
        return;
    begin(false);
}

void Updater::checkForUpdates() {
    if (!started_)
        return;
    if (session_) {
        if (session_->stage == Stage::offered)
            driver_.showUpdateInFocus();
        return;
    }
    begin(true);
}

void Updater::begin(bool userInitiated) {
    timer_.cancel();
    session_ = std::make_unique<Session>();
    session_->number = ++sessionNumber_;
    session_->userInitiated = userInitiated;
    publish();
    (void)environment_.defaults.setNumber(UpdaterKeys::lastCheck,
                                          static_cast<double>(environment_.wallClock()));
    removeAbandonedStaging(application_.directory);
    log::info(userInitiated ? "update: checking for updates" : "update: scheduled check");
    // The user sees at once that the check runs, and can stop it: a slow
    // server may take up to the feed's deadline to answer.
    if (userInitiated)
        driver_.showUserInitiatedUpdateCheck(forSession([this] {
            if (session_->stage == Stage::checking)
                end();
        }));

    session_->transfer = environment_.client.get(
        {configuration_->feedURL, environment_.limits.feedBytes, Kind::feedTooLarge, Kind::notFound,
         environment_.limits.feedDeadline},
        session_->feed, nullptr, forSession([this](Result<std::uint64_t, UpdateError> received) {
            if (!received)
                cycleFailed(received.error());
            else
                fetchSignature();
        }));
}

void Updater::fetchSignature() {
    auto signature = std::make_shared<MemorySink>();
    session_->transfer = environment_.client.get(
        {configuration_->signatureURL(), environment_.limits.signatureBytes, Kind::badSignature,
         Kind::unsignedFeed, environment_.limits.feedDeadline},
        signature, nullptr,
        forSession([this, signature](Result<std::uint64_t, UpdateError> received) {
            if (!received)
                cycleFailed(received.error());
            else
                evaluate(signature->bytes());
        }));
}

void Updater::evaluate(std::optional<std::string> signature) {
    auto& defaults = environment_.defaults;
    const std::int64_t now = environment_.wallClock();
    std::optional<std::int64_t> newest;
    if (const auto stored = defaults.number(UpdaterKeys::feedPublished))
        newest = static_cast<std::int64_t>(*stored);
    // A time kept from a feed dated in the future (accepted before such
    // feeds were refused) would refuse every correctly dated feed as older
    // for as long as it is ahead; it is not held against feeds, and the next
    // accepted feed replaces it. (If this clock was set back instead, an old
    // feed may pass again; it still offers nothing at or below the running
    // build, so the app is never taken back to an older version.)
    if (newest && isAheadOfClock(*newest, now))
        newest.reset();
    std::optional<std::uint64_t> skipped;
    if (const auto text = defaults.string(UpdaterKeys::skippedBuild);
        text && !session_->userInitiated)
        skipped = parseBuildNumber(*text);
    const FeedCheckContext context{*runningBuild_, environment_.architecture, now, newest, skipped};
    const auto verdict =
        evaluateFeed(session_->feed->bytes(), signature, configuration_->publicKey, context);
    if (!verdict) {
        cycleFailed(verdict.error());
        return;
    }
    if (!newest || verdict->published > *newest)
        (void)defaults.setNumber(UpdaterKeys::feedPublished,
                                 static_cast<double>(verdict->published));

    if (!verdict->offer) {
        log::info("update: no newer version");
        if (!session_->userInitiated) {
            end();
            return;
        }
        session_->stage = Stage::notice;
        driver_.showUpdateNotFound(application_.info.version(), forSession([this] { end(); }));
        return;
    }
    log::info("update: Tessary " + verdict->offer->release.version + " is available");
    session_->offer = verdict->offer;
    session_->stage = Stage::offered;
    publish();
    driver_.showUpdateFound(itemOf(verdict->offer->release), {session_->userInitiated},
                            forSession([this](UpdateChoice choice) { chose(choice); }));
}

void Updater::chose(UpdateChoice choice) {
    if (session_->stage != Stage::offered)
        return;
    const auto& release = session_->offer->release;
    switch (choice) {
        case UpdateChoice::install:
            if (release.informationOnly)
                end();
            else
                download();
            return;
        case UpdateChoice::skip:
            (void)environment_.defaults.setString(UpdaterKeys::skippedBuild,
                                                  std::to_string(release.build));
            end();
            return;
        case UpdateChoice::dismiss:
            end();
            return;
    }
}

void Updater::download() {
    const ArchiveEntry archive = *session_->offer->archive;
    session_->stage = Stage::downloading;
    publish();
    if (archive.length > environment_.limits.archiveBytes) {
        cycleFailed(UpdateError::make(Kind::archiveTooLarge));
        return;
    }
    auto staging = StagingFolder::create(application_.directory);
    if (!staging) {
        cycleFailed(staging.error());
        return;
    }
    session_->staging = std::make_shared<StagingFolder>(std::move(*staging));
    auto sink = FileSink::create((session_->staging->path() / archiveFileName).string());
    if (!sink) {
        cycleFailed(sink.error());
        return;
    }
    session_->archive = std::shared_ptr<FileSink>(std::move(*sink));
    driver_.showDownloadInitiated(forSession([this] {
        if (session_->stage == Stage::downloading)
            end();
    }));
    log::info("update: downloading Tessary " + session_->offer->release.version);
    // The server may not send more than the feed signed for; a longer body
    // is a damaged archive.
    session_->transfer = environment_.client.get(
        {archive.url, archive.length, Kind::archiveDamaged, Kind::notFound, {}}, session_->archive,
        forSession(
            [this, total = archive.length](std::uint64_t received, std::optional<std::uint64_t>) {
                driver_.showDownloadProgress(received, total);
            }),
        forSession([this](Result<std::uint64_t, UpdateError> received) {
            downloaded(std::move(received));
        }));
}

void Updater::downloaded(Result<std::uint64_t, UpdateError> received) {
    if (!received) {
        cycleFailed(received.error());
        return;
    }
    const ArchiveEntry archive = *session_->offer->archive;
    auto digest = session_->archive->finish();
    session_->archive.reset();
    if (!digest) {
        cycleFailed(digest.error());
        return;
    }
    if (*received != archive.length || *digest != archive.sha256) {
        cycleFailed(UpdateError::make(Kind::archiveDamaged));
        return;
    }

    session_->stage = Stage::extracting;
    driver_.showExtractingUpdate();
    // Unpacking a large archive takes a while; it runs on a worker thread so
    // the windows stay responsive, and comes back here with its outcome.
    auto* job = new Unpacking{session_->staging,
                              (session_->staging->path() / archiveFileName).string(),
                              session_->staging->path(),
                              session_->staging->bundle(),
                              session_->offer->release,
                              environment_.limits.unpacked,
                              {}};
    auto* resume = new std::function<void(Result<void, UpdateError>)>(
        forSession([this](Result<void, UpdateError> outcome) { unpacked(std::move(outcome)); }));
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(Result<void, UpdateError>)>> resume(
                static_cast<std::function<void(Result<void, UpdateError>)>*>(data));
            auto* job = static_cast<Unpacking*>(g_task_get_task_data(G_TASK(result)));
            // The job's hold on the staging folder ends here, on the main
            // thread: the task's data goes with its last reference, which
            // the worker thread may drop after this runs, and a folder whose
            // session has ended would then be removed from that thread.
            const auto staging = std::move(job->staging);
            (*resume)(std::move(job->outcome));
        },
        resume);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Unpacking*>(data); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Unpacking*>(data);
        job->outcome = unpackBundleArchive(job->archive, job->destination, job->limits);
        std::error_code ignored;
        std::filesystem::remove(job->archive, ignored);
        if (job->outcome)
            job->outcome = checkBundle(job->bundle, job->release);
        // The unpacked tree goes to disk here, off the main thread, so the
        // flush right before the swap finds little left to write.
        if (job->outcome)
            (void)syncFileSystemOf(job->destination);
        g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
}

void Updater::unpacked(Result<void, UpdateError> outcome) {
    if (!outcome) {
        cycleFailed(outcome.error());
        return;
    }
    log::info("update: Tessary " + session_->offer->release.version + " is ready to install");
    session_->stage = Stage::ready;
    driver_.showReadyToInstallAndRelaunch(
        forSession([this](UpdateChoice choice) { readyAnswered(choice); }));
}

void Updater::readyAnswered(UpdateChoice choice) {
    if (session_->stage != Stage::ready)
        return;
    if (choice == UpdateChoice::install) {
        install();
        return;
    }
    if (choice == UpdateChoice::skip)
        (void)environment_.defaults.setString(UpdaterKeys::skippedBuild,
                                              std::to_string(session_->offer->release.build));
    end();
}

void Updater::install() {
    session_->stage = Stage::installing;
    publish();
    driver_.showInstallingUpdate();
    const auto& release = session_->offer->release;
    // The staged copy is checked once more right before it goes in place.
    if (auto checked = checkBundle(session_->staging->bundle(), release); !checked) {
        cycleFailed(checked.error());
        return;
    }
    if (!environment_.relaunch) {
        cycleFailed(UpdateError::make(Kind::installFailed, "the app cannot relaunch itself"));
        return;
    }
    // No other instance may run from the bundle while it is replaced.
    if (auto alone = bundleLock_.makeExclusive(); !alone) {
        cycleFailed(alone.error());
        return;
    }
    // The record of the installation is on disk before the swap, so that the
    // next start can finish or undo it whatever ends this one.
    auto swapped = writeInstallMarker(session_->staging->path(),
                                      {application_.directory.filename().string(), release.build,
                                       release.version, *runningBuild_});
    if (swapped)
        swapped = exchangeFolders(application_.directory, session_->staging->bundle());
    if (!swapped) {
        bundleLock_.makeShared();
        cycleFailed(swapped.error());
        return;
    }
    // The lock stays with the previous bundle, now in the staging folder,
    // whose own lock keeps it; held on, it would only hold up the previous
    // version's start should the new one have to be put back.
    bundleLock_ = BundleLock{};
    log::message("update: Tessary " + release.version + " is installed; relaunching");
    RelaunchPlan plan{application_.directory, std::move(*session_->staging),
                      environment_.arguments, processEnvironment(),
                      release.build,          release.version,
                      *runningBuild_};
    session_->staging.reset();
    // The cycle stays in "installing" until the app ends.
    environment_.relaunch(std::move(plan));
}

void Updater::cycleFailed(const UpdateError& error) {
    lastError_ = error;
    log::warning("update: " + error.text);
    // A scheduled check that nobody saw fails quietly; once the user took
    // part in the cycle, they are told.
    const bool userInvolved = session_->userInitiated || session_->stage != Stage::checking;
    if (!userInvolved) {
        end();
        return;
    }
    session_->transfer.cancel();
    session_->staging.reset();
    session_->stage = Stage::notice;
    publish();
    driver_.showUpdaterError(error.text, forSession([this] { end(); }));
}

void Updater::end() {
    if (!session_)
        return;
    // Everything the cycle made goes with it: the transfer, the staging
    // folder and what was downloaded into it.
    session_.reset();
    driver_.dismissUpdateInstallation();
    publish();
    scheduleNext();
}

}  // namespace tessary::updates
