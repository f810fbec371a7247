#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TimeText.h"
#include "core/Result.h"

namespace tessary::engine {

// One folder the user opened.
// The display name of a folder: its last path component, or the path itself
// for the file system's root.
[[nodiscard]] std::string folderName(const std::string& root);

struct RegisteredProject {
    std::string root;
    std::string name;
    bool open = true;
    TimePoint addedAt;
    bool raised = false;  // a general was raised there
};

// The folders the user opened, kept in TESSARY_HOME/projects.json and shared
// by the engines of every window: each change re-reads the file under a lock,
// changes it and replaces it whole, so no window loses another's change. A
// file that cannot be read is set aside (projects.json.unreadable-<time>)
// rather than overwritten. Without a home the list lives in memory only.
class ProjectsRegistry {
  public:
    // `since` stands in for a missing or unreadable "addedAt", so an entry
    // written by hand still describes itself the same way on every read.
    ProjectsRegistry(std::optional<std::filesystem::path> home, TimePoint since);

    // The projects in the order they were first opened, read afresh.
    [[nodiscard]] std::vector<RegisteredProject> projects();

    // Adds the folder when it is new, else marks it open again; gives its entry.
    RegisteredProject open(const std::string& root, TimePoint now);
    // Marks a known folder closed; false when the folder is not known.
    [[nodiscard]] bool close(const std::string& root);
    // Notes that the folder has a general now.
    void markRaised(const std::string& root);

  private:
    template <class Change>
    auto change(Change&& edit);
    [[nodiscard]] std::vector<RegisteredProject> load();
    void save(const std::vector<RegisteredProject>& projects);

    std::optional<std::filesystem::path> home_;
    TimePoint since_;
    std::vector<RegisteredProject> memory_;
};

}  // namespace tessary::engine
