/*
 * Builds desktop items for jobs and lays one project's in-memory state over a workspace. jobItem
 * turns a Job into an agent item whose status, thread and actions follow its phase at now;
 * applyState removes resolved items and acknowledged wakes, marks chosen connectors connected,
 * replaces any same-id agent with each job's item and registers a stopJob behaviour under each
 * job's stop action id.
 */
#include "ProjectState.h"

#include <algorithm>

namespace tessary::engine {

namespace {

// How each phase of a job reads; the app follows a job until its item's
// status is "Finished" or "Stopped", and then shows that status.
struct PhaseText {
    std::string_view status, state, activity, report;
};
// Indexed by static_cast<int>(JobPhase), so the rows must stay in the enum's order: running,
// finished, stopped.
constexpr PhaseText phaseTexts[] = {
    {"Running", "running", "Working on the orders.", ""},
    {"Finished", "finished", "Done. The report is in the thread.", "Finished: "},
    {"Stopped", "stopped", "Stopped before the end.", "Stopped: "},
};

template <class List, class Id>
void eraseIds(List& list, const std::set<std::string, std::less<>>& ids, Id idOf) {
    std::erase_if(list, [&](const auto& element) { return ids.contains(idOf(element)); });
}

}  // namespace

model::DesktopItem jobItem(const Job& job, TimePoint now) {
    // Example: started at 10:00 with a five-minute duration and stopped at 10:02, the job ends at
    // 10:02 and reads as stopped from then on; if it is not stopped, it reads as finished from
    // 10:05.
    const JobPhase phase = job.phase(now);
    const PhaseText& text = phaseTexts[static_cast<int>(phase)];
    model::DesktopItem item;
    item.id = job.id;
    item.title = job.title;
    item.status = std::string(text.status);
    item.kind = "job";
    item.state = std::string(text.state);
    item.psw = {job.orders.empty() ? job.title : job.orders, "A soldier carries out the orders.",
                "The soldier's report."};
    item.details = {{"Started", isoText(job.startedAt)}};
    item.insight.itemId = job.id;
    item.insight.activity = std::string(text.activity);
    // A running job shows its start time; a finished or stopped one shows the moment it ended.
    item.insight.updatedAt = isoText(phase == JobPhase::running ? job.startedAt : job.endsAt());
    if (phase == JobPhase::running) {
        model::DesktopAction stop;
        stop.id = job.stopActionId();
        stop.label = "Stop";
        stop.kind = "control";
        item.actions.push_back(stop);
    }
    model::Insight::Event orders;
    orders.id = job.id + "-orders";
    orders.at = isoText(job.startedAt);
    orders.kind = "message";
    orders.role = "you";
    orders.text = job.orders.empty() ? job.title : job.orders;
    item.insight.thread.push_back(orders);
    if (phase != JobPhase::running) {
        model::Insight::Event report;
        report.id = job.id + "-report";
        report.at = isoText(job.endsAt());
        report.kind = "report";
        report.role = "soldier";
        // For a job titled "Build" the report reads "Finished: Build." or "Stopped: Build.".
        report.text = std::string(text.report) + job.title + ".";
        item.insight.thread.push_back(report);
    }
    return item;
}

void applyState(Workspace& workspace, const ProjectState& state, TimePoint now) {
    auto& content = workspace.content;
    eraseIds(content.humans, state.resolvedItems, [](const auto& item) { return item.id; });
    eraseIds(content.agents, state.resolvedItems, [](const auto& item) { return item.id; });
    if (content.wakes)
        eraseIds(*content.wakes, state.acknowledgedWakes, [](const auto& wake) { return wake.id; });
    for (auto& connector : content.connectors) {
        if (!state.connectedConnectors.contains(connector.id))
            continue;
        connector.connected = true;
        connector.missing.clear();
        model::DesktopConnector::Connection connection;
        connection.state = "connected";
        connection.detail = "Connected with the key you gave in this session.";
        connector.connection = connection;
    }
    for (const auto& job : state.jobs) {
        // A workspace may list an item under the job's id itself; the job's
        // own item, whose state follows the clock, takes its place.
        std::erase_if(content.agents, [&](const auto& item) { return item.id == job.id; });
        content.agents.push_back(jobItem(job, now));
        // The behaviour is registered for every job, whatever its phase; only a running job's item
        // carries the button that triggers it.
        Behaviour stop;
        stop.effect = Effect::stopJob;
        stop.subject = job.id;
        workspace.behaviours[job.stopActionId()] = stop;
    }
}

}  // namespace tessary::engine
