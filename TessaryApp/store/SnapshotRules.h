#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "model/DesktopSnapshot.h"

namespace tessary::store {

// Whether the workspace needs no setup step: the all-projects view, or a
// snapshot holding a general whose id begins with "general:".
[[nodiscard]] bool setupComplete(const model::DesktopSnapshot& snapshot);

// The most user-perceived characters of the window title: window lists and
// title bars show a line, and the repository's name is the engine's text.
inline constexpr std::size_t windowTitleLimit = 100;

// The window title: the app's name, with the repository's name or
// "All Projects" after an em dash while a snapshot is held; cut to
// windowTitleLimit.
[[nodiscard]] std::string windowTitle(std::string_view appName,
                                      const std::optional<model::DesktopSnapshot>& snapshot);

// The item to select after a snapshot arrives: the current one while the
// snapshot still has it, else the first agent, else the first human item.
[[nodiscard]] std::optional<std::string> selectionAfter(
    const std::optional<std::string>& selectedID, const model::DesktopSnapshot& snapshot);

// Whether any human or agent item carries this id.
[[nodiscard]] bool holdsItem(const model::DesktopSnapshot& snapshot, std::string_view id);

// The first wake of the snapshot, in list order, not yet in `done`.
[[nodiscard]] std::optional<model::DesktopAction> nextWake(
    const std::optional<model::DesktopSnapshot>& snapshot, const std::set<std::string>& done);

// The first general among the agents that answers to `name`: its id is
// "general:" and the name, or begins with "general:", the name and "@".
[[nodiscard]] const model::DesktopItem* generalNamed(const model::DesktopSnapshot& snapshot,
                                                     std::string_view name);

// The file path of a general's page: present with an update time, absolute
// and naming a file "page.html" (no trailing slash, no NUL byte); else
// nothing.
[[nodiscard]] std::optional<std::string> generalPagePath(
    const std::optional<model::DesktopSnapshot>& snapshot, std::string_view name);

// The file path of a general's instructions, from its record's
// doctrine.path: absolute and naming a file "agent.md" as above; else
// nothing.
[[nodiscard]] std::optional<std::string> generalDoctrinePath(
    const std::optional<model::DesktopSnapshot>& snapshot, std::string_view name);

}  // namespace tessary::store
