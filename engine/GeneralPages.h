#pragma once

#include <filesystem>
#include <string>

#include "Workspace.h"
#include "model/DesktopItem.h"

namespace tessary::engine {

// The page of a general: a self-contained HTML summary of its campaign, with
// inline styles and nothing loaded from elsewhere, since the app shows it
// with every network access blocked.
[[nodiscard]] std::string renderGeneralPage(const model::DesktopItem& general);

// The general's doctrine, the agent.md its sessions start from.
[[nodiscard]] std::string renderDoctrine(const model::DesktopItem& general,
                                         const std::string& projectName);

// Writes the demo's generated files under home (generals' pages and
// doctrines, pattern playbooks) when their content changed, and completes
// each page's `updatedAt` and `bytes` from the file. Only paths inside home
// are written; an unwritable home leaves pages without `updatedAt`, which the
// app shows as "no page yet".
void writeDemoFiles(Workspace& workspace, const std::filesystem::path& home);

}  // namespace tessary::engine
