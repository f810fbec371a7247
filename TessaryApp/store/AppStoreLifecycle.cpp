// Construction, connection, polling, refresh, applying a reply, engine loss
// and the restart schedule.

#include <chrono>
#include <cstdio>

#include "bridge/Argument.h"
#include "bridge/BridgeClient.h"
#include "core/Log.h"
#include "core/ReleaseElsewhere.h"
#include "model/Codec.h"
#include "store/AppStore.h"
#include "store/DefaultsKeys.h"
#include "store/PageMemory.h"
#include "store/SnapshotRules.h"
#include "store/StorePaths.h"
#include "store/StoreTexts.h"

namespace tessary::store {
namespace {

using namespace std::chrono_literals;

// The wait runs from the end of one refresh (and its wake) to the next poll, so a slow reply
// stretches the cycle rather than stacking requests.
constexpr auto pollInterval = 3s;
// An engine that ran this long before it was lost gets the whole restart
// schedule again.
constexpr auto attemptsResetAfter = 120s;

// A bridge handed in is used as it is; otherwise a BridgeClient driven by the store's own
// scheduler.
std::unique_ptr<bridge::DesktopBridging> bridgeOrDefault(
    std::unique_ptr<bridge::DesktopBridging> given, core::Scheduler& scheduler) {
    if (given) {
        return given;
    }
    return std::make_unique<bridge::BridgeClient>(scheduler);
}

// The stored pane sizes, when the dictionary holds numbers only; its invalid
// entries are left out.
std::map<std::string, double> storedWorkspaceSizes(const platform::Defaults& defaults) {
    const auto stored = defaults.dictionary(keys::workspaceSizes);
    std::map<std::string, double> sizes;
    if (!stored) {
        return sizes;
    }
    for (const auto& [key, value] : *stored) {
        // One entry that is not a number drops the whole dictionary, while a number that fails
        // validWorkspaceSize drops only its own key.
        if (!value.is_number()) {
            return {};
        }
        const double size = value.to_number<double>();
        if (validWorkspaceSize(key, size)) {
            sizes.emplace(std::string(key), size);
        }
    }
    return sizes;
}

// The stored logs-seen marks, when the dictionary holds texts only; marks
// that do not read as times are left out.
std::map<std::string, std::string> storedLogsSeen(const platform::Defaults& defaults) {
    const auto stored = defaults.dictionary(keys::logsSeen);
    std::map<std::string, std::string> marks;
    if (!stored) {
        return marks;
    }
    for (const auto& [key, value] : *stored) {
        // As with pane sizes, one entry that is not text discards every mark; text that
        // seenInstant cannot read drops only that mark.
        if (!value.is_string()) {
            return {};
        }
        std::string text(value.get_string());
        if (seenInstant(text)) {
            marks.emplace(std::string(key), std::move(text));
        }
    }
    return marks;
}

std::chrono::milliseconds toMilliseconds(AppStoreContext::Seconds delay) {
    // Rounds to the nearest millisecond for the scheduler; a delay of 1.25 s becomes 1250 ms.
    return std::chrono::round<std::chrono::milliseconds>(delay);
}

}  // namespace

AppStore::AppStore(AppStoreContext context)
    : scheduler_(context.scheduler),
      desktop_(context.desktop),
      folderChooser_(context.folderChooser),
      defaults_(context.defaults),
      remember_(context.remember),
      bridge_(bridgeOrDefault(std::move(context.bridge), context.scheduler)),
      reconnectDelays_(std::move(context.reconnectDelays)),
      arguments_(std::move(context.arguments)),
      environment_(std::move(context.environment)),
      appName_(context.bundleDisplayName.value_or(std::string(texts::defaultAppName))),
      handoffHost_(std::move(context.handoffHost)),
      wallClock_(std::move(context.wallClock)) {
    // Page memory is loaded only when remember is yes and defaults exist; otherwise both maps
    // start empty.
    if (remembers()) {
        workspaceSizes_.set(storedWorkspaceSizes(*defaults_));
        logsSeen_.set(storedLogsSeen(*defaults_));
    }
    // Loss reports from the bridge pass through the lifetime guard, and engineLost then drives the
    // restart schedule.
    bridge_->setOnDisconnect(guard([this](const std::string& text) { engineLost(text); }));
}

AppStore::~AppStore() {
    // The bridge outlives this body by a few statements; make sure it cannot
    // call back into a store that is being taken apart.
    bridge_->setOnDisconnect({});
}

void AppStore::start() {
    // Only the first connection happens here: once any repository is set, later calls do nothing.
    if (repository_.get()) {
        return;
    }
    std::optional<std::string> folder = bridge::argument(arguments_, "--repo");
    // The remembered folder is read whenever defaults exist, whatever remember says. The order of
    // choice is --repo, then the remembered folder, then tessaryHome; with none of them, nothing
    // connects.
    if (!folder && defaults_ != nullptr) {
        folder = defaults_->string(keys::repository);
    }
    if (!folder) {
        folder = tessaryHome(environment_);
    }
    if (folder) {
        connect(*folder);
    }
}

void AppStore::connect(const std::string& folder) {
    const std::string path = standardizedPath(folder);
    // The engine, its replies and the page all name the folder as JSON text,
    // which a path that is not UTF-8 cannot be. It is refused before anything
    // changes: the engine at work goes on, and the page never holds a folder
    // it could not show.
    if (!model::isValidUTF8(path)) {
        showError(texts::folderNotUTF8, ErrorSource::action);
        return;
    }

    // Everything of the old run is cancelled before the generation is renewed, so continuations
    // captured under the old generation give up when they resume.
    cancelPolling();
    reconnect_.cancel();
    reconnectAttempts_ = 0;

    bridge_->stop();
    repositoryGeneration_.renew();

    // This runs before repository_ changes, so an announced item waits only while its own project
    // is the target.
    forgetAnnouncedUnlessIn(path);
    repository_.set(path);
    enginePath_ = path;

    encodedSnapshot_.reset();
    snapshot_.set(std::nullopt);
    noticeJobID_.reset();
    // Setup shows until the first snapshot lands; apply then decides from setupComplete whether it
    // stays.
    assign(setupVisible_, true);
    setupLandingPending_ = true;
    assign(section_, model::WorkspaceSection::work);
    sketchbook_.set(std::nullopt);
    assign(selectedID_, std::optional<std::string>());
    assign(pendingAction_, std::optional<model::DesktopAction>());
    assign(actionText_, std::string());
    setError(std::nullopt);
    assign(notice_, std::optional<std::string>());
    assign(isLoading_, true);
    assign(isConnected_, false);
    // This is cleared directly because a refresh still in flight belongs to the old generation,
    // and endRefresh would ignore it.
    isRefreshing_ = false;
    assign(isBusy_, false);

    // For an unusable folder the store drops the folder entirely. Any other failure keeps the
    // folder and shows a connection error, but schedules no restart.
    if (auto started = bridge_->start(path); !started) {
        assign(isLoading_, false);
        if (started.error().kind() == bridge::BridgeError::Kind::folderUnusable) {
            leaveUnusableFolder(started.error());
            return;
        }
        showError(started.error().description(), ErrorSource::connection);
        return;
    }
    assign(isConnected_, true);
    // The start time lets engineLost tell a run of 120 s or more from a quick crash when it
    // decides whether to reset the attempt count.
    engineStartedAt_ = scheduler_.now();
    // This checks remember_ alone; rememberFolder itself does nothing without defaults.
    if (remember_ == RememberRepository::yes) {
        rememberFolder(path);
    }
    startPolling();
}

void AppStore::leaveUnusableFolder(const bridge::BridgeError& error) {
    // No folder is open then, so the page offers to choose one; a reconnect
    // to a folder that is gone or cannot be read could not help.
    reconnect_.cancel();
    // With no engine path, engineLost and restartEngine schedule no further restarts.
    enginePath_.reset();
    repository_.set(std::nullopt);
    encodedSnapshot_.reset();
    snapshot_.set(std::nullopt);
    sketchbook_.set(std::nullopt);
    assign(isConnected_, false);
    assign(isLoading_, false);
    showError(error.description(), ErrorSource::connection);
}

void AppStore::rememberFolder(const std::string& folder) {
    if (defaults_ == nullptr) {
        return;
    }
    // A settings file that cannot be written must not keep the engine from
    // running; the defaults store reports its own problems.
    (void)defaults_->setString(keys::repository, folder);
}

void AppStore::startPolling() {
    // Cancelling first moves pollRun_ on, so any step of an earlier loop sees a stale run number
    // and stops.
    cancelPolling();
    const std::uint64_t run = pollRun_;
    const core::Generation started = repositoryGeneration_;
    // The first step is posted rather than run inline, so the snapshot request starts on a later
    // main-loop turn.
    scheduler_.post(guard([this, run, started] { pollStep(run, started); }));
}

void AppStore::cancelPolling() {
    ++pollRun_;
    pollWait_.cancel();
}

void AppStore::pollStep(std::uint64_t run, const core::Generation& started) {
    if (run != pollRun_ || started != repositoryGeneration_) {
        return;
    }
    // The next wait is scheduled only once this refresh and its wake have ended, and only if
    // neither the loop nor the generation changed in the meantime. A refused refresh runs done at
    // once, so the loop simply tries again 3 s later.
    refresh(guard([this, run, started] {
        if (run != pollRun_ || started != repositoryGeneration_) {
            return;
        }
        pollWait_ = scheduler_.schedule(pollInterval,
                                        guard([this, run, started] { pollStep(run, started); }));
    }));
}

void AppStore::refresh(Done done) {
    // While disconnected, already refreshing or busy with an action, no request is sent, but done
    // still runs so callers and the poll loop move on.
    if (!isConnected_.get() || isRefreshing_ || isBusy_.get()) {
        if (done) {
            done();
        }
        return;
    }
    isRefreshing_ = true;
    const core::Generation started = repositoryGeneration_;
    bridge::DesktopBridging::Fields fields;
    // The known tag is sent only while a snapshot is held, so the engine can answer "unchanged"
    // only when there is something to keep.
    if (snapshot_.get() && snapshotTag_) {
        fields.emplace("known", *snapshotTag_);
    }
    bridge_->request("snapshot", std::move(fields),
                     guard([this, started, done = std::move(done)](Reply reply) {
                         refreshReplied(started, std::move(reply), done);
                     }));
}

void AppStore::refreshReplied(const core::Generation& started, Reply reply, const Done& done) {
    const auto finish = [this, started, done] {
        endRefresh(started);
        if (done) {
            done();
        }
    };
    // A reply from an older generation only runs done; endRefresh ignores it, so the flags of the
    // newer run stay as they are.
    if (started != repositoryGeneration_) {
        finish();
        return;
    }
    if (!reply) {
        refreshFailed(reply.error().description());
        finish();
        return;
    }
    // An unchanged reply skips apply and keeps the snapshot already held.
    if (!reply->unchanged.value_or(false)) {
        if (auto applied = apply(*reply); !applied) {
            refreshFailed(applied.error().description());
            finish();
            return;
        }
    }
    // A successful read clears only an error that came from an earlier failed read; connection and
    // action errors stay.
    if (errorSource_ == ErrorSource::read) {
        setError(std::nullopt);
    }
    // The refresh stays marked as running until its wake (if any) has finished, so no other
    // refresh starts in between.
    runWake(guard(finish));
}

void AppStore::refreshFailed(const std::string& description) {
    // A failed refresh never hides a connection or action error.
    if (errorSource_ == ErrorSource::connection || errorSource_ == ErrorSource::action) {
        return;
    }
    showError(description, ErrorSource::read);
}

void AppStore::endRefresh(const core::Generation& started) {
    // A refresh that outlived its generation changes nothing: connect and the
    // restart reset the flag themselves.
    if (started != repositoryGeneration_) {
        return;
    }
    isRefreshing_ = false;
    assign(isLoading_, false);
}

Result<void, bridge::BridgeError> AppStore::apply(model::DesktopResponse& reply) {
    // A reply without a snapshot changes nothing and counts as success.
    if (!reply.snapshot) {
        return {};
    }
    // A refused snapshot leaves the tag of the one still held. Taking its tag
    // would let the engine answer the next poll with "unchanged", and that
    // answer clears the error while the old snapshot stays on screen.
    if (reply.snapshot->version != model::DesktopSnapshot::currentVersion) {
        return Failure{bridge::BridgeError::failed(std::string(texts::unsupportedProtocol))};
    }
    snapshotTag_ = reply.tag;
    model::DesktopSnapshot next = std::move(*reply.snapshot);
    // An empty root keeps the repository the store connected to.
    if (!next.repo.root.empty()) {
        assign(repository_, std::optional<std::string>(next.repo.root));
    }

    const bool nextComplete = setupComplete(next);
    // The first snapshot after a connect sets setup visibility outright. Later ones only hide the
    // panel, when setup goes from incomplete to complete while the panel is shown, so a panel the
    // user opened on a complete workspace stays open.
    if (setupLandingPending_) {
        setupLandingPending_ = false;
        assign(setupVisible_, !nextComplete);
    } else if (setupVisible_.get() && snapshot_.get() && !setupComplete(*snapshot_.get()) &&
               nextComplete) {
        assign(setupVisible_, false);
    }

    // This is taken from every applied reply, so a snapshot that arrives without its encoded text
    // leaves this null.
    encodedSnapshot_ = std::move(reply.encodedSnapshot.text);
    std::optional<model::DesktopSnapshot> replaced;
    // The old snapshot is moved out inside modify and handed to releaseElsewhere instead of being
    // destroyed within this call.
    snapshot_.modify([&](std::optional<model::DesktopSnapshot>& held) {
        replaced = std::move(held);
        held = std::move(next);
    });
    if (replaced)
        core::releaseElsewhere(std::move(*replaced));
    log::startupStep("first snapshot applied");
    // The job notice and the sketchbook read the new snapshot first; the selection and the
    // announced item are settled last, against it.
    updateJobNotice();
    sketchbook_.set(integrations::SketchbookJournal::observe(
        *snapshot_.get(), remembers() ? defaults_ : nullptr, sketchbook_.get(), wallClock_()));
    assign(selectedID_, selectionAfter(selectedID_.get(), *snapshot_.get()));
    settleAnnounced();
    return {};
}

void AppStore::engineLost(const std::string& text) {
    assign(isConnected_, false);
    assign(isLoading_, false);
    cancelPolling();

    // With the default delays of 1, 3, 10, 30 and 60 s, an engine lost after 200 s of running
    // starts again at attempt 0 and waits 1 s. One lost 5 s after its third restart takes index 3
    // and waits 30 s.
    if (engineStartedAt_ && scheduler_.now() - *engineStartedAt_ >= attemptsResetAfter) {
        reconnectAttempts_ = 0;
    }
    // After the last delay has been used, or with no folder to return to, the loss stays on screen
    // as a connection error and nothing more is scheduled.
    if (!enginePath_ || reconnectAttempts_ >= reconnectDelays_.size()) {
        if (enginePath_) {
            log::warning("engine not restarted again after " + std::to_string(reconnectAttempts_) +
                         " attempts");
        }
        showError(text, ErrorSource::connection);
        return;
    }
    const auto delay = reconnectDelays_[reconnectAttempts_];
    ++reconnectAttempts_;
    char wait[32];
    // %g prints the delay without trailing zeros, so 1 s logs as "1" and 0.5 s as "0.5".
    std::snprintf(wait, sizeof wait, "%g", delay.count());
    log::message("engine lost; restart " + std::to_string(reconnectAttempts_) + " of " +
                 std::to_string(reconnectDelays_.size()) + " in " + wait + " s");
    showError(texts::engineRestarting, ErrorSource::connection);
    const core::Generation started = repositoryGeneration_;
    reconnect_.cancel();
    reconnect_ =
        scheduler_.schedule(toMilliseconds(delay), guard([this, started] {
                                // The timer gives up when the folder has changed since the loss or
                                // the engine is connected again.
                                if (started != repositoryGeneration_ || isConnected_.get()) {
                                    return;
                                }
                                restartEngine();
                            }));
}

void AppStore::restartEngine() {
    if (!enginePath_) {
        return;
    }
    cancelPolling();
    bridge_->stop();
    // Unlike connect, this keeps the snapshot, selection and page state. Only the tag is dropped
    // below, so the first poll of the new run asks for a full snapshot.
    repositoryGeneration_.renew();
    isRefreshing_ = false;
    assign(isBusy_, false);
    snapshotTag_.reset();

    if (auto started = bridge_->start(*enginePath_); !started) {
        if (started.error().kind() == bridge::BridgeError::Kind::folderUnusable) {
            leaveUnusableFolder(started.error());
            return;
        }
        // A failed restart counts as another loss, which schedules the next delay or gives up.
        engineLost(started.error().description());
        return;
    }
    assign(isConnected_, true);
    engineStartedAt_ = scheduler_.now();
    // Only the connection error from the loss is cleared; action and read errors stay on screen.
    if (errorSource_ == ErrorSource::connection) {
        setError(std::nullopt);
    }
    startPolling();
}

void AppStore::stop() {
    // The generation is renewed first, so replies and timers still in flight give up when they
    // resume.
    repositoryGeneration_.renew();
    cancelPolling();
    reconnect_.cancel();
    assign(isConnected_, false);
    bridge_->stop();
}

void AppStore::setSetupVisibility(bool visible, const std::string& repository) {
    // This is ignored when the named repository is no longer the one held or no snapshot has
    // arrived, as for a page message sent before a folder switch.
    if (repository_.get() != repository || !snapshot_.get()) {
        return;
    }
    // An explicit choice overrides the decision the first snapshot would otherwise make.
    setupLandingPending_ = false;
    assign(setupVisible_, visible);
    assign(section_, model::WorkspaceSection::work);
}

std::string AppStore::windowTitle() const {
    return store::windowTitle(appName_, snapshot_.get());
}

std::optional<std::string> AppStore::tessaryHome(
    const std::map<std::string, std::string>& environment) {
    return store::tessaryHome(environment);
}

std::optional<Instant> AppStore::seenInstant(std::string_view text) {
    return store::seenInstant(text);
}

bool AppStore::setupComplete(const model::DesktopSnapshot& snapshot) {
    return store::setupComplete(snapshot);
}

}  // namespace tessary::store
