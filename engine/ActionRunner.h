#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ProjectState.h"
#include "Workspace.h"
#include "core/Result.h"

namespace tessary::engine {

// The action named by id anywhere in the workspace: the lists the app looks
// actions up in, then the wakes and the agent engines' actions.
[[nodiscard]] const model::DesktopAction* findAnyAction(const model::DesktopSnapshot& content,
                                                        std::string_view id);

struct ActionRun {
    model::DesktopResult result;
    bool raisedGeneral = false;  // the project's setup is done; the registry keeps that
};

struct ActionRequest {
    std::string_view actionId;
    std::optional<std::string_view> text;
    TimePoint now;
    std::chrono::milliseconds jobDuration;  // for jobs that do not set their own
};

// Runs an action of the workspace (as built for this request) and records
// what it changed in the project's state. Fails with words for the user when
// the action is not there, needs text it did not get, or is scripted to fail.
[[nodiscard]] Result<ActionRun, EngineError> runAction(const Workspace& workspace,
                                                       ProjectState& state,
                                                       const ActionRequest& request);

}  // namespace tessary::engine
