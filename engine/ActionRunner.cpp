/*
 * Runs one user action against a workspace and records its effect in the project's state.
 * runAction looks the action up with findAnyAction and the scripted behaviour by the same id,
 * settles the text the action gets, then switches on the behaviour's effect to change the jobs,
 * resolved items, acknowledged wakes or connected connectors in ProjectState. A scripted result,
 * when present, replaces the built-in message as a whole through withMessage. Every failure
 * returns an EngineError with words for the user and leaves the state as it was.
 */
#include "ActionRunner.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "TextRules.h"

namespace tessary::engine {

namespace {

const model::DesktopAction* inList(const std::vector<model::DesktopAction>& list,
                                   std::string_view id) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [id](const auto& action) { return action.id == id; });
    return found == list.end() ? nullptr : &*found;
}

// Builds an id such as "job-" followed by twelve hex digits from two random draws, the second
// masked to four digits; the 24-byte buffer holds it with room to spare.
std::string newJobId() {
    std::random_device source;
    char id[24];
    std::snprintf(id, sizeof id, "job-%08x%04x", source(), source() & 0xffffu);
    return id;
}

// Any action that can carry text, whether it must or only may; a connector token action always
// takes its token as text.
bool takesText(const model::DesktopAction& action) {
    return action.requiresText.value_or(false) || action.acceptsText.value_or(false) ||
           action.connectorAction == "token";
}

// Narrower than takesText: an action that only accepts text may run without any.
bool needsText(const model::DesktopAction& action) {
    return action.requiresText.value_or(false) || action.connectorAction == "token";
}

// Humans are searched before agents, so an id present in both lists resolves to the human item.
const model::DesktopItem* findItem(const model::DesktopSnapshot& content, std::string_view id) {
    for (const auto* list : {&content.humans, &content.agents})
        for (const auto& item : *list)
            if (item.id == id)
                return &item;
    return nullptr;
}

// The answer a question item's agents recommend, used when the user runs the
// answer action without picking one.
std::optional<std::string> recommendedAnswer(const model::DesktopSnapshot& content,
                                             std::string_view itemId) {
    const auto* item = findItem(content, itemId);
    if (!item || !item->ask || !item->ask->recommend || item->ask->recommend->picks.empty())
        return std::nullopt;
    return item->ask->recommend->picks.front();
}

EngineError needsTextError(std::string_view label) {
    return {"text_required",
            "\"" + std::string(label) + "\" needs text. Type it and run it again."};
}

// A scripted result is returned whole, message and all; the fallback is used only when nothing is
// scripted.
model::DesktopResult withMessage(const std::optional<model::DesktopResult>& scripted,
                                 std::string fallback) {
    if (scripted)
        return *scripted;
    model::DesktopResult result;
    result.message = std::move(fallback);
    return result;
}

}  // namespace

// The first match wins in this order: the snapshot's own action lookup, then the wakes, then each
// engine's actions in turn, so a duplicated id resolves to the earliest list.
const model::DesktopAction* findAnyAction(const model::DesktopSnapshot& content,
                                          std::string_view id) {
    if (const auto* found = content.findAction(id))
        return found;
    if (content.wakes)
        if (const auto* found = inList(*content.wakes, id))
            return found;
    if (content.engines)
        for (const auto& engine : *content.engines)
            if (const auto* found = inList(engine.actions, id))
                return found;
    return nullptr;
}

Result<ActionRun, EngineError> runAction(const Workspace& workspace, ProjectState& state,
                                         const ActionRequest& request) {
    const auto* action = findAnyAction(workspace.content, request.actionId);
    const auto scripted = workspace.behaviours.find(request.actionId);
    if (!action && scripted == workspace.behaviours.end())
        return Failure{EngineError{"unknown_action",
                                   "This action is no longer available. Refresh and try again."}};
    // An action with no scripted entry runs with a default-constructed Behaviour.
    const Behaviour behaviour =
        scripted == workspace.behaviours.end() ? Behaviour{} : scripted->second;
    // An unknown action, which can only be a scripted one here, is named by its id in messages.
    const std::string label = action ? action->label : std::string(request.actionId);

    // Text goes only to actions that take it; an action known only from a
    // workspace file's scripted results takes whatever it is given.
    std::string text;
    if (request.text && (!action || takesText(*action)))
        text = trimmedText(*request.text);
    // Checked on the trimmed text, so text of only spaces counts as missing; this check comes
    // before a scripted error, so missing text is reported first.
    if (action && needsText(*action) && text.empty())
        return Failure{needsTextError(label)};
    if (behaviour.error)
        return Failure{*behaviour.error};

    ActionRun run;
    switch (behaviour.effect) {
        case Effect::acknowledge:
            run.result = withMessage(behaviour.result, label + ": done.");
            break;
        case Effect::startJob: {
            Job job;
            job.title = behaviour.job ? behaviour.job->title : "Scout: " + shortLine(text, 60);
            job.orders = text;
            job.startedAt = request.now;
            // Scripted seconds are clamped to between zero and one day before conversion, e.g. 1.5
            // gives 1500 ms and 100000 gives 86400000 ms.
            job.duration = behaviour.job
                               ? std::chrono::milliseconds(static_cast<std::int64_t>(
                                     std::clamp(behaviour.job->seconds, 0.0, 86400.0) * 1000))
                               : request.jobDuration;
            job.id =
                behaviour.result && behaviour.result->jobId ? *behaviour.result->jobId : newJobId();
            run.result = withMessage(behaviour.result, "Started " + job.title);
            // Set after withMessage so the reply always carries the job's id, even when a scripted
            // result leaves it out.
            run.result.jobId = job.id;
            // A job that reuses an id, for instance a scripted fixed jobId run twice, replaces the
            // old entry instead of adding a second.
            std::erase_if(state.jobs, [&](const Job& old) { return old.id == job.id; });
            state.jobs.push_back(std::move(job));
            break;
        }
        case Effect::raiseGeneral:
            run.result = withMessage(behaviour.result,
                                     "Atlas and Beacon are raised. Atlas is marching on billing.");
            run.raisedGeneral = true;
            break;
        case Effect::resolveItem: {
            // An answer action run without text falls back to the first recommended pick for the
            // subject item, and fails only when there is none.
            if (text.empty() && action && takesText(*action)) {
                const auto recommended = recommendedAnswer(workspace.content, behaviour.subject);
                if (!recommended)
                    return Failure{needsTextError(label)};
                text = *recommended;
            }
            state.resolvedItems.insert(behaviour.subject);
            run.result = withMessage(behaviour.result,
                                     text.empty() ? label + ": done." : "Answer sent: " + text);
            break;
        }
        case Effect::acknowledgeWake:
            state.acknowledgedWakes.insert(behaviour.subject);
            run.result = withMessage(behaviour.result, label + ": done.");
            break;
        case Effect::stopJob: {
            const auto job = std::find_if(state.jobs.begin(), state.jobs.end(),
                                          [&](const Job& j) { return j.id == behaviour.subject; });
            // Both a missing job and one whose phase at this moment is no longer running give the
            // same error; a stopped job stays in the list with its stop time.
            if (job == state.jobs.end() || job->phase(request.now) != JobPhase::running)
                return Failure{EngineError{"job_ended", "This job has already ended."}};
            job->stoppedAt = request.now;
            run.result = withMessage(behaviour.result, "Stopping " + job->title + ".");
            break;
        }
        case Effect::connectConnector:
            // The token itself is neither kept nor echoed: the demo only needs
            // to know one was given.
            state.connectedConnectors.insert(behaviour.subject);
            run.result = withMessage(behaviour.result, "Connected.");
            break;
    }
    return run;
}

}  // namespace tessary::engine
