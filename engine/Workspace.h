#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "model/DesktopResponse.h"
#include "model/DesktopSnapshot.h"

namespace tessary::engine {

using EngineError = model::DesktopResponse::ResponseError;

// What running an action does to the workspace beyond answering.
enum class Effect {
    acknowledge,       // nothing changes; the reply carries the result
    startJob,          // an agent item runs for a while, then finishes
    raiseGeneral,      // the folder's setup step is done and its generals appear
    resolveItem,       // a human item is answered or dismissed and leaves the list
    acknowledgeWake,   // a wake action is done and leaves the wakes
    connectConnector,  // a connector takes its token and counts as connected
    stopJob,           // a running job stops before its end
};

// A job that an action starts when its workspace file asks for one.
struct JobSpec {
    std::string title;
    double seconds = 0;
};

// How one action runs. Anything left empty is filled in by the runner from
// the action and its text, so a workspace only states what it wants fixed.
struct Behaviour {
    Effect effect = Effect::acknowledge;
    std::string subject;                         // the item, wake or connector touched
    std::optional<model::DesktopResult> result;  // the answer as scripted
    std::optional<EngineError> error;            // a scripted failure
    std::optional<JobSpec> job;                  // a scripted job
};

// One project's workspace as the engine describes it: the content members of
// a snapshot (the session adds the time, the scope and the projects), and how
// each of its actions runs, by action id.
struct Workspace {
    model::DesktopSnapshot content;
    std::map<std::string, Behaviour, std::less<>> behaviours;
};

}  // namespace tessary::engine
