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

// Whether the project can be written to the shared list: JSON holds only
// UTF-8 text, so a folder whose real path is not UTF-8 is never listed (the
// file would no longer parse, and every window would lose every project).
[[nodiscard]] bool isListable(const RegisteredProject& project);

// The folders the user opened, kept in TESSARY_HOME/projects.json and shared
// by the engines of every window: each change re-reads the file under a lock,
// changes it and replaces it whole, so no window loses another's change. A
// file read whole that is not a projects list is set aside
// (projects.json.unreadable-<time>, never over an earlier copy) rather than
// overwritten; one that cannot be read at all is left alone and not written
// over while it stays so. Without a home the list lives in memory only.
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
    // The list in the file; a failure when the file is there but could not be
    // read (a file read whole that is not a projects list is set aside and
    // reads as empty).
    [[nodiscard]] Result<std::vector<RegisteredProject>> load();
    void save(const std::vector<RegisteredProject>& projects);

    std::optional<std::filesystem::path> home_;
    TimePoint since_;
    std::vector<RegisteredProject> memory_;
};

}  // namespace tessary::engine
