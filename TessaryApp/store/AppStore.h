#pragma once

// The single owner of the workspace state.
//
// The store picks the folder the engine works in, starts the engine through
// the bridge, asks it for a snapshot every 3 seconds, restarts it on a fixed
// schedule when it is lost, runs actions, wakes and project requests, opens
// links and pages, and turns every failure into one message for the user.
//
//     AppStore store({.scheduler = scheduler, .desktop = desktop, .folderChooser = chooser,
//                     .defaults = &defaults, .arguments = arguments, .environment = env});
//     store.willChange.connect(...);   // before any observed field changes
//     store.start();                   // "--repo", the remembered folder, or ~/.tessary
//
// Everything runs on the main thread. Each asynchronous step is a plain
// continuation: it copies `repositoryGeneration` before it waits (a bridge
// reply, a timer, a posted task) and gives up silently when the value has
// changed by the time it resumes, so nothing of an earlier engine run ever
// touches a later one. Continuations also hold a lifetime guard, so none
// runs after the store is gone.
//
// The implementation is split by concern: AppStoreLifecycle.cpp (connection,
// polling, apply, loss and restart), AppStoreActions.cpp (actions, wakes, the
// job notice), AppStoreProjects.cpp (projects, folder panels, other
// instances), AppStoreLinks.cpp (links, general pages and doctrines) and
// AppStorePageState.cpp (the fields the page writes, pane sizes, logs-seen
// marks).

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bridge/DesktopBridging.h"
#include "core/Generation.h"
#include "core/Lifetime.h"
#include "core/Observable.h"
#include "core/Scheduler.h"
#include "core/TimerHandle.h"
#include "integrations/SketchbookJournal.h"
#include "model/DesktopResponse.h"
#include "model/DesktopSnapshot.h"
#include "model/WorkspaceSection.h"
#include "store/AppStoreContext.h"
#include "store/ErrorSource.h"
#include "store/Instants.h"

namespace tessary::store {

// How openGeneralDoctrine hands the file over.
enum class DoctrineOpening { open, reveal };

class AppStore {
  public:
    using Done = std::function<void()>;

    explicit AppStore(AppStoreContext context);
    ~AppStore();
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // Fires just before any observed field changes; several changes in one
    // main-loop turn may be taken as one update (see core/UpdateCoalescer.h).
    sigc::signal<void()> willChange;

    // ---- Observed fields ----
    [[nodiscard]] const std::optional<model::DesktopSnapshot>& snapshot() const {
        return snapshot_.get();
    }
    // The snapshot written as the page receives it, when that was done where
    // its reply was read (off the main thread); null otherwise, and whenever
    // the snapshot changes without one.
    [[nodiscard]] const std::shared_ptr<const std::string>& encodedSnapshot() const {
        return encodedSnapshot_;
    }
    [[nodiscard]] const std::optional<integrations::SketchbookJournal>& sketchbook() const {
        return sketchbook_.get();
    }
    [[nodiscard]] const std::optional<std::string>& repository() const { return repository_.get(); }
    [[nodiscard]] const std::optional<std::string>& selectedID() const { return selectedID_.get(); }
    [[nodiscard]] model::WorkspaceSection section() const { return section_.get(); }
    [[nodiscard]] bool setupVisible() const { return setupVisible_.get(); }
    [[nodiscard]] bool isLoading() const { return isLoading_.get(); }
    [[nodiscard]] bool isBusy() const { return isBusy_.get(); }
    [[nodiscard]] bool isConnected() const { return isConnected_.get(); }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_.get(); }
    [[nodiscard]] const std::optional<std::string>& notice() const { return notice_.get(); }
    [[nodiscard]] const std::optional<model::DesktopAction>& pendingAction() const {
        return pendingAction_.get();
    }
    [[nodiscard]] const std::string& actionText() const { return actionText_.get(); }
    [[nodiscard]] const std::map<std::string, double>& workspaceSizes() const {
        return workspaceSizes_.get();
    }
    [[nodiscard]] const std::map<std::string, std::string>& logsSeen() const {
        return logsSeen_.get();
    }
    // Fires just before a new snapshot is taken.
    [[nodiscard]] sigc::signal<void()>& snapshotWillChange() { return snapshot_.willChange(); }
    // Fires just after a new snapshot is taken, with that snapshot: every
    // published value, however many one main-loop turn brings.
    [[nodiscard]] sigc::signal<void(const std::optional<model::DesktopSnapshot>&)>&
    snapshotDidChange() {
        return snapshot_.didChange();
    }

    // What produced `error`; absent whenever `error` is.
    [[nodiscard]] std::optional<ErrorSource> errorSource() const { return errorSource_; }

    // ---- Fields the page, the menus and notifications write ----
    // A selection made here (the user's) also cancels a waiting
    // selectAnnounced.
    void setSelectedID(std::optional<std::string> id);
    // Selects the item a notification announced, in the project it belongs
    // to: at once when the workspace on view shows that project (or every
    // project) and holds the item; otherwise when the first snapshot of that
    // project is applied, if it holds the item. A selection made in between
    // or a switch to another project cancels the wait.
    void selectAnnounced(const std::string& itemID, const std::string& projectRoot);
    void setSection(model::WorkspaceSection section);
    void setActionText(std::string text);
    // Absent cancels the text prompt; the typed text stays.
    void setPendingAction(std::optional<model::DesktopAction> action);
    // An absent error clears its source too, whoever writes it.
    void setError(std::optional<std::string> text, std::optional<ErrorSource> source = {});
    // Dismissing the notice keeps following its job.
    void setNotice(std::optional<std::string> text);

    // ---- Connection ----
    // Connects to "--repo", the remembered folder or tessaryHome, once.
    void start();
    // Switches the engine to a folder.
    void connect(const std::string& folder);
    // Asks for a snapshot now; `done` runs when the refresh (and the wake it
    // starts) has ended, or at once when it was not allowed.
    void refresh(Done done = {});
    // Ends the engine run.
    void stop();
    // Shows or hides the setup panel, for the current repository only.
    void setSetupVisibility(bool visible, const std::string& repository);
    [[nodiscard]] std::string windowTitle() const;

    // ---- Actions ----
    void requestAction(const model::DesktopAction& action, std::optional<std::string> text);
    // Runs the pending action with the typed text.
    void submitAction();

    // ---- Projects and windows ----
    // A folder, or "all" for every project at once.
    void openProject(const std::string& root);
    void closeProject(const std::string& root);
    void chooseRepository();
    void chooseRepositoryForNewWindow();
    void launchAnother(const std::string& folder);

    // ---- Links and pages ----
    void openURL(const std::string& link);
    [[nodiscard]] std::optional<std::string> generalPageURL(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> generalDoctrineURL(std::string_view name) const;
    void openGeneralPage(std::string_view name);
    void openGeneralDoctrine(std::string_view name, DoctrineOpening opening);

    // ---- Page memory ----
    void resizeWorkspace(const std::string& key, double value);
    [[nodiscard]] std::optional<std::string> logsSeenAt() const;
    void markLogsSeen(const std::string& seenAt, const std::string& repository);

    // ---- Rules without state ----
    [[nodiscard]] static std::optional<std::string> tessaryHome(
        const std::map<std::string, std::string>& environment);
    [[nodiscard]] static std::optional<Instant> seenInstant(std::string_view text);
    [[nodiscard]] static bool setupComplete(const model::DesktopSnapshot& snapshot);

  private:
    using Reply = bridge::DesktopBridging::Reply;
    enum class Landing { keep, decide };

    // Lifecycle.
    void startPolling();
    void cancelPolling();
    void pollStep(std::uint64_t run, const core::Generation& started);
    void refreshReplied(const core::Generation& started, Reply reply, const Done& done);
    void refreshFailed(const std::string& description);
    void endRefresh(const core::Generation& started);
    [[nodiscard]] Result<void, bridge::BridgeError> apply(model::DesktopResponse& reply);
    void engineLost(const std::string& text);
    void restartEngine();
    // The engine could not be started in its folder (missing, not a folder,
    // unreadable): the store leaves it and says why.
    void leaveUnusableFolder(const bridge::BridgeError& error);
    void rememberFolder(const std::string& folder);

    // Actions.
    // Runs the action as a task of its own on a later main-loop turn.
    void runSoon(const model::DesktopAction& action, std::optional<std::string> text);
    void perform(const model::DesktopAction& action, std::optional<std::string> text, Done done);
    void performReplied(const core::Generation& started, Reply reply, const Done& done);
    [[nodiscard]] Status takeActionResult(const model::DesktopResult& result);
    void runWake(Done done);
    void updateJobNotice();

    // Projects.
    void requestProject(const std::string& method, const std::string& target, Landing landing);
    // A switch to `target` cancels a wait for an item of another project.
    void forgetAnnouncedUnlessIn(const std::string& target);
    // After a snapshot is applied: selects the announced item when this is
    // its project's snapshot.
    void settleAnnounced();
    void projectReplied(const core::Generation& started, Reply reply, Landing landing);

    void showError(std::string_view text, ErrorSource source);
    // A request that failed because the engine was lost: the loss shows as
    // the connection's error, which the restart clears, so the request adds
    // no error of its own that would outlive the restart.
    [[nodiscard]] static bool failedForTheLoss(const Reply& reply) {
        return !reply && reply.error().lostEngine();
    }
    // An error or notice as it is kept and shown: cut to bannerTextLimit.
    [[nodiscard]] static std::optional<std::string> bannerText(std::optional<std::string> text);
    // Sets a field only when the value differs, so observers are not woken
    // for nothing.
    template <class T>
    static void assign(core::Observable<T>& field, T value) {
        if (field.get() != value) {
            field.set(std::move(value));
        }
    }
    [[nodiscard]] bool remembers() const {
        return remember_ == RememberRepository::yes && defaults_ != nullptr;
    }
    [[nodiscard]] auto guard(auto f) const { return lifetime_.guard(std::move(f)); }

    // Dependencies.
    core::Scheduler& scheduler_;
    platform::DesktopServices& desktop_;
    platform::FolderChooser& folderChooser_;
    platform::Defaults* defaults_;
    const RememberRepository remember_;
    std::unique_ptr<bridge::DesktopBridging> bridge_;
    const std::vector<AppStoreContext::Seconds> reconnectDelays_;
    const std::vector<std::string> arguments_;
    const std::map<std::string, std::string> environment_;
    const std::string appName_;
    const integrations::TerminalHandoff::Host handoffHost_;
    const AppStoreContext::WallClock wallClock_;

    // Observed fields.
    core::Observable<std::optional<model::DesktopSnapshot>> snapshot_{willChange};
    std::shared_ptr<const std::string> encodedSnapshot_;
    core::Observable<std::optional<integrations::SketchbookJournal>> sketchbook_{willChange};
    core::Observable<std::optional<std::string>> repository_{willChange};
    core::Observable<std::optional<std::string>> selectedID_{willChange};
    core::Observable<model::WorkspaceSection> section_{willChange, model::WorkspaceSection::work};
    core::Observable<bool> setupVisible_{willChange, false};
    core::Observable<bool> isLoading_{willChange, false};
    core::Observable<bool> isBusy_{willChange, false};
    core::Observable<bool> isConnected_{willChange, false};
    core::Observable<std::optional<std::string>> error_{willChange};
    core::Observable<std::optional<std::string>> notice_{willChange};
    core::Observable<std::optional<model::DesktopAction>> pendingAction_{willChange};
    core::Observable<std::string> actionText_{willChange};
    core::Observable<std::map<std::string, double>> workspaceSizes_{willChange};
    core::Observable<std::map<std::string, std::string>> logsSeen_{willChange};

    // Internal state.
    bool setupLandingPending_ = false;
    // The polling loop: a run number that cancelling moves on, and its wait.
    std::uint64_t pollRun_ = 0;
    core::TimerHandle pollWait_;
    std::set<std::string> performedWakes_;
    core::Generation repositoryGeneration_;
    bool isRefreshing_ = false;
    std::optional<std::string> snapshotTag_;
    std::optional<std::string> noticeJobID_;
    std::optional<ErrorSource> errorSource_;
    std::size_t reconnectAttempts_ = 0;
    core::TimerHandle reconnect_;
    std::optional<core::Scheduler::TimePoint> engineStartedAt_;
    std::optional<std::string> enginePath_;
    // The item a notification click asked for, waiting for its project's
    // snapshot.
    struct AnnouncedItem {
        std::string itemID;
        std::string projectRoot;
    };
    std::optional<AnnouncedItem> announced_;

    // Last, so it goes first: no continuation runs once destruction begins.
    core::Lifetime lifetime_;
};

}  // namespace tessary::store
