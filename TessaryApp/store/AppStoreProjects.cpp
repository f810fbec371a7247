// Opening and closing projects, the folder panels and other instances.

#include "store/AppStore.h"
#include "store/SnapshotRules.h"
#include "store/StorePaths.h"
#include "store/StoreTexts.h"

namespace tessary::store {
namespace {

constexpr std::string_view allProjects = "all";

// Whether a snapshot's root names a folder to come back to. The all-projects
// view may name no folder at all (an empty root); remembering that would send
// the next start to whatever the current directory happens to be.
bool isFolder(const std::string& root) {
    return !root.empty() && root != allProjects;
}

}  // namespace

void AppStore::openProject(const std::string& root) {
    const std::string target = root == allProjects ? root : standardizedPath(root);
    if (!isConnected_.get()) {
        // Without an engine a folder is simply connected to (which settles
        // a waiting selection itself); "all" means nothing until there is one.
        if (target != allProjects) {
            connect(target);
        }
        return;
    }
    // Refused while an action runs, the request leaves everything as it was,
    // a notification's selection waiting for its project included.
    if (isBusy_.get()) {
        return;
    }
    forgetAnnouncedUnlessIn(target);
    requestProject("openProject", target, Landing::decide);
}

void AppStore::closeProject(const std::string& root) {
    if (!isConnected_.get() || isBusy_.get()) {
        return;
    }
    // Closing may move the view to any other project.
    announced_.reset();
    requestProject("closeProject", standardizedPath(root), Landing::keep);
}

void AppStore::forgetAnnouncedUnlessIn(const std::string& target) {
    if (announced_ && announced_->projectRoot != target) {
        announced_.reset();
    }
}

void AppStore::settleAnnounced() {
    const auto& held = snapshot_.get();
    if (!announced_ || !held || held->repo.root != announced_->projectRoot) {
        return;
    }
    if (holdsItem(*held, announced_->itemID)) {
        assign(selectedID_, std::optional<std::string>(announced_->itemID));
    }
    // Held or not, the project's snapshot has had its say.
    announced_.reset();
}

void AppStore::requestProject(const std::string& method, const std::string& target,
                              Landing landing) {
    if (isBusy_.get()) {
        return;
    }
    assign(isBusy_, true);
    setError(std::nullopt);
    assign(notice_, std::optional<std::string>());
    noticeJobID_.reset();
    assign(pendingAction_, std::optional<model::DesktopAction>());
    assign(actionText_, std::string());
    const core::Generation started = repositoryGeneration_;

    scheduler_.post(guard([this, method, target, landing, started] {
        // A connect or restart before the task ran has already cleared the
        // busy flag; the request belongs to an engine run that is over.
        if (started != repositoryGeneration_) {
            return;
        }
        // The engine was lost before the request could go out. The loss is
        // the connection's to report; the request is simply not made.
        if (!isConnected_.get()) {
            assign(isBusy_, false);
            return;
        }
        bridge_->request(method, {{"repo", target}}, guard([this, started, landing](Reply reply) {
                             projectReplied(started, std::move(reply), landing);
                         }));
    }));
}

void AppStore::projectReplied(const core::Generation& started, Reply reply, Landing landing) {
    if (started != repositoryGeneration_) {
        return;
    }
    Status outcome = reply ? Status() : Status(fail(reply.error().description()));
    if (outcome) {
        if (landing == Landing::decide) {
            setupLandingPending_ = true;
        }
        assign(selectedID_, std::optional<std::string>());
        if (auto applied = apply(*reply); !applied) {
            outcome = fail(applied.error().description());
        } else if (const auto& held = snapshot_.get();
                   held && remember_ == RememberRepository::yes && isFolder(held->repo.root)) {
            rememberFolder(held->repo.root);
        }
    }
    if (!outcome && !failedForTheLoss(reply)) {
        showError(outcome.error(), ErrorSource::action);
    }
    assign(isBusy_, false);
}

void AppStore::chooseRepository() {
    folderChooser_.chooseFolder(
        {std::string(texts::addFolderTitle), std::string(texts::addFolderPrompt)},
        guard([this](std::optional<std::string> folder) {
            if (folder) {
                openProject(*folder);
            }
        }));
}

void AppStore::chooseRepositoryForNewWindow() {
    folderChooser_.chooseFolder(
        {std::string(texts::newWindowTitle), std::string(texts::newWindowPrompt)},
        guard([this](std::optional<std::string> folder) {
            if (folder) {
                launchAnother(*folder);
            }
        }));
}

void AppStore::launchAnother(const std::string& folder) {
    // The new instance reports its own troubles once it runs; a launch that
    // fails shows nothing here.
    (void)desktop_.launchInstance(folder);
}

}  // namespace tessary::store
