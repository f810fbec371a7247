// Running actions with and without text, wakes, and the job notice.

#include <algorithm>

#include "integrations/GraphemeText.h"
#include "integrations/TerminalHandoff.h"
#include "store/ActionText.h"
#include "store/AppStore.h"
#include "store/SnapshotRules.h"
#include "store/StoreTexts.h"

namespace tessary::store {
namespace {

bool takesText(const model::DesktopAction& action) {
    return action.requiresText.value_or(false) || action.acceptsText.value_or(false);
}

// The statuses that end a job's agent item.
bool hasEnded(const model::DesktopItem& item) {
    return item.status == "Finished" || item.status == "Stopped";
}

}  // namespace

void AppStore::requestAction(const model::DesktopAction& action, std::optional<std::string> text) {
    if (isBusy_.get() || !isConnected_.get()) {
        return;
    }
    if (!text) {
        // A token is only ever sent with the text that carries it.
        if (action.connectorAction == "token") {
            return;
        }
        if (action.requiresText.value_or(false)) {
            assign(actionText_, std::string());
            pendingAction_.set(action);
            return;
        }
        runSoon(action, std::nullopt);
        return;
    }
    if (!takesText(action) || !validActionText(*text)) {
        return;
    }
    // The snapshot may have moved on since the page resolved the action.
    const model::DesktopAction* current =
        snapshot_.get() ? snapshot_.get()->findAction(action.id) : nullptr;
    if (current == nullptr || !takesText(*current)) {
        return;
    }
    runSoon(action, trimmedActionText(*text));
}

void AppStore::submitAction() {
    if (!pendingAction_.get()) {
        return;
    }
    std::string trimmed = trimmedActionText(actionText_.get());
    if (trimmed.empty()) {
        return;
    }
    const model::DesktopAction action = *pendingAction_.get();
    pendingAction_.set(std::nullopt);
    runSoon(action, std::move(trimmed));
}

void AppStore::runSoon(const model::DesktopAction& action, std::optional<std::string> text) {
    // The action was chosen from the snapshot of this engine run; once the
    // store has moved to another folder or restarted, it is not sent.
    const core::Generation started = repositoryGeneration_;
    scheduler_.post(guard([this, action, text = std::move(text), started] {
        if (started == repositoryGeneration_) {
            perform(action, text, {});
        }
    }));
}

void AppStore::perform(const model::DesktopAction& action, std::optional<std::string> text,
                       Done done) {
    // Checked when the task runs, not when it was asked for: of two requests
    // made in one main-loop turn only the first runs.
    if (isBusy_.get() || !isConnected_.get()) {
        if (done) {
            done();
        }
        return;
    }
    assign(isBusy_, true);
    setError(std::nullopt);
    assign(notice_, std::optional<std::string>());
    noticeJobID_.reset();
    const core::Generation started = repositoryGeneration_;

    bridge::DesktopBridging::Fields fields{{"actionId", action.id}};
    if (text) {
        fields.emplace("text", *text);
    }
    bridge_->request("action", std::move(fields),
                     guard([this, started, done = std::move(done)](Reply reply) {
                         performReplied(started, std::move(reply), done);
                     }));
}

void AppStore::performReplied(const core::Generation& started, Reply reply, const Done& done) {
    if (started == repositoryGeneration_) {
        Status outcome = reply ? Status() : Status(fail(reply.error().description()));
        if (outcome) {
            if (auto applied = apply(*reply); !applied) {
                outcome = fail(applied.error().description());
            } else if (reply->result) {
                outcome = takeActionResult(*reply->result);
            }
        }
        // The steps after a failure are skipped, so a failed hand-off leaves
        // the result's link unopened.
        if (!outcome && started == repositoryGeneration_ && !failedForTheLoss(reply)) {
            showError(outcome.error(), ErrorSource::action);
        }
        if (started == repositoryGeneration_) {
            assign(isBusy_, false);
        }
    }
    if (done) {
        done();
    }
}

Status AppStore::takeActionResult(const model::DesktopResult& result) {
    setNotice(result.message);
    noticeJobID_ = result.jobId;
    if (result.jobId && snapshot_.get() && holdsItem(*snapshot_.get(), *result.jobId)) {
        assign(selectedID_, result.jobId);
    }
    updateJobNotice();

    if (result.handoff) {
        const model::DesktopResult::Handoff& handoff = *result.handoff;
        // A terminal that starts and then fails before it ran the script is
        // known only later; the message belongs to this engine run alone.
        auto failedLater = guard(
            [this, started = repositoryGeneration_](const integrations::HandoffError& failure) {
                if (started == repositoryGeneration_) {
                    showError(failure.description, ErrorSource::action);
                }
            });
        auto opened = integrations::TerminalHandoff::open(
            desktop_, handoff.executable, handoff.arguments, handoff.cwd,
            handoff.environment.value_or(integrations::TerminalHandoff::Environment{}),
            handoffHost_, std::move(failedLater));
        if (!opened) {
            return fail(opened.error().description);
        }
    }
    if (result.url) {
        openURL(*result.url);
    }
    return {};
}

void AppStore::runWake(Done done) {
    const auto wake = nextWake(snapshot_.get(), performedWakes_);
    if (!wake) {
        if (done) {
            done();
        }
        return;
    }
    // Marked before it runs: a wake that is refused or fails is not tried
    // again either.
    performedWakes_.insert(wake->id);
    perform(*wake, std::nullopt, std::move(done));
}

void AppStore::updateJobNotice() {
    if (!noticeJobID_ || !snapshot_.get()) {
        return;
    }
    const auto& agents = snapshot_.get()->agents;
    const auto item = std::find_if(agents.begin(), agents.end(),
                                   [this](const auto& agent) { return agent.id == *noticeJobID_; });
    if (item == agents.end() || !hasEnded(*item)) {
        return;
    }
    const auto& notice = notice_.get();
    if (notice && notice->starts_with(texts::startedPrefix)) {
        setNotice(integrations::composedText(
            {item->status, ": ", integrations::shortenedText(item->title, texts::noticeTitleLimit)},
            texts::bannerTextLimit));
    }
    noticeJobID_.reset();
}

}  // namespace tessary::store
