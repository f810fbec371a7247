#pragma once

// The pieces the demo workspace is assembled from, one file each.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "DemoWorkspace.h"

namespace tessary::engine::demo {

void addGenerals(Workspace& workspace, const DemoContext& context);
void addHumans(Workspace& workspace, const DemoContext& context);
void addPatterns(Workspace& workspace, const DemoContext& context);
void addConnectors(Workspace& workspace, const DemoContext& context);
void addAgentEngines(Workspace& workspace, const DemoContext& context);
void addWorkspaceActions(Workspace& workspace, const DemoContext& context);
void addFreeForm(Workspace& workspace, const DemoContext& context);

[[nodiscard]] model::DesktopAction action(std::string id, std::string label, std::string kind);

// An answer: the notice the app shows, and the link it opens, if any.
[[nodiscard]] model::DesktopResult says(std::string message,
                                        std::optional<std::string> url = std::nullopt);

// How an action runs: its effect, what it touches, and its answer when the
// runner's own wording will not do.
[[nodiscard]] Behaviour does(Effect effect, std::string subject = {},
                             std::optional<model::DesktopResult> result = std::nullopt);

// An action that only answers.
[[nodiscard]] Behaviour replies(model::DesktopResult result);

// An id made unique to the folder, for items, item actions and wakes that the
// all-projects view and the app's memory of seen ids hold side by side.
[[nodiscard]] std::string scoped(std::string_view id, const DemoContext& context);

// The time that many minutes before the folder was added, as text.
[[nodiscard]] std::string minutesBefore(const DemoContext& context, int minutes);

}  // namespace tessary::engine::demo
