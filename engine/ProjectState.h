#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TimeText.h"
#include "Workspace.h"

namespace tessary::engine {

enum class JobPhase { running, finished, stopped };

// A job an action started: an agent item that runs for `duration` and then
// finishes, unless it is stopped first. Its phase is worked out from the time
// at each snapshot, so no timer runs inside the engine and a slow reader
// never misses the end.
struct Job {
    std::string id;
    std::string title;
    std::string orders;  // the text the user gave, if any
    TimePoint startedAt;
    std::chrono::milliseconds duration{0};
    std::optional<TimePoint> stoppedAt;

    [[nodiscard]] TimePoint endsAt() const {
        const TimePoint planned = startedAt + duration;
        return stoppedAt && *stoppedAt < planned ? *stoppedAt : planned;
    }
    [[nodiscard]] JobPhase phase(TimePoint now) const {
        if (now < endsAt())
            return JobPhase::running;
        return endsAt() == stoppedAt ? JobPhase::stopped : JobPhase::finished;
    }
    // The action that stops the job while it runs.
    [[nodiscard]] std::string stopActionId() const { return id + "-stop"; }
};

// The agent item of a job as it stands at `now`.
[[nodiscard]] model::DesktopItem jobItem(const Job& job, TimePoint now);

// What the actions run in this engine process changed in one project. It
// lives in memory: the demo starts over when the engine starts again, apart
// from the raised general, which the projects registry keeps.
struct ProjectState {
    std::vector<Job> jobs;
    std::set<std::string, std::less<>> resolvedItems;
    std::set<std::string, std::less<>> acknowledgedWakes;
    std::set<std::string, std::less<>> connectedConnectors;
};

// Lays the state over a freshly built workspace: answered items and done
// wakes leave, connected connectors show as connected, jobs join the agents
// (a running one with its "Stop" action).
void applyState(Workspace& workspace, const ProjectState& state, TimePoint now);

}  // namespace tessary::engine
