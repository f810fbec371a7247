/*
 * Keeps the list of opened folders in projects.json under home, or only in memory without one.
 * Every public change goes through change, which takes the lock file, re-reads the list with load,
 * applies an edit and writes the whole list back with save; projects does the same read under the
 * lock. memory_ holds the last list read or saved and serves whenever the file cannot be read.
 * projectFrom and projectTo convert single entries between JSON and RegisteredProject.
 */
#include "ProjectsRegistry.h"

#include <algorithm>
#include <boost/json.hpp>
#include <iostream>

#include "Files.h"
#include "model/Codec.h"

namespace tessary::engine {

namespace json = boost::json;

namespace {

// An entry is skipped unless it is an object whose "root" is a string starting with "/"; an absent
// or mistyped "name", "open", "raised" or "addedAt" falls back to the folder name, open, not
// raised and since.
std::optional<RegisteredProject> projectFrom(const json::value& value, TimePoint since) {
    const auto* object = value.if_object();
    if (!object)
        return std::nullopt;
    const auto* root = object->if_contains("root");
    if (!root || !root->is_string() || !root->get_string().starts_with("/"))
        return std::nullopt;
    RegisteredProject project;
    project.root = std::string(root->get_string());
    project.name = folderName(project.root);
    if (const auto* name = object->if_contains("name"); name && name->is_string())
        project.name = std::string(name->get_string());
    if (const auto* open = object->if_contains("open"); open && open->is_bool())
        project.open = open->get_bool();
    if (const auto* raised = object->if_contains("raised"); raised && raised->is_bool())
        project.raised = raised->get_bool();
    project.addedAt = since;
    if (const auto* added = object->if_contains("addedAt"); added && added->is_string())
        if (const auto time = parseIsoText(added->get_string()))
            project.addedAt = *time;
    return project;
}

json::value projectTo(const RegisteredProject& project) {
    return json::object{{"root", project.root},
                        {"name", project.name},
                        {"open", project.open},
                        {"addedAt", isoText(project.addedAt)},
                        {"raised", project.raised}};
}

}  // namespace

// "/home/u/app" gives "app"; "/" and a path ending in "/" have an empty filename and give the path
// itself.
std::string folderName(const std::string& root) {
    const auto name = std::filesystem::path(root).filename().string();
    return name.empty() ? root : name;
}

ProjectsRegistry::ProjectsRegistry(std::optional<std::filesystem::path> home, TimePoint since)
    : home_(std::move(home)), since_(since) {}

Result<std::vector<RegisteredProject>> ProjectsRegistry::load() {
    if (!home_)
        return memory_;
    const auto file = *home_ / "projects.json";
    const auto text = readFileIfPresent(file);
    // A file that could not be read (no permission, an I/O error, a folder in
    // its place) may hold every project still: it is neither moved nor
    // replaced, and this engine goes on with the list it last knew.
    if (!text)
        return fail(text.error());
    // The file is absent: an empty list, with nothing set aside.
    if (!*text)
        return std::vector<RegisteredProject>();
    boost::system::error_code error;
    const auto value = json::parse(**text, error);
    const auto* object = value.if_object();
    const auto* list = object ? object->if_contains("projects") : nullptr;
    if (error || !list || !list->is_array()) {
        // Read whole and still not a projects list: set it aside for the
        // user, and start afresh.
        if (auto aside = setFileAside(file, "unreadable"))
            std::cerr << "tessary: " << file.string() << " could not be read; it was moved to "
                      << aside->string() << "\n";
        else
            return fail(file.string() + " could not be read, nor moved aside: " + aside.error());
        return std::vector<RegisteredProject>();
    }
    std::vector<RegisteredProject> projects;
    // Entries keep the file's order; of several with the same root, only the first is kept.
    for (const auto& entry : list->get_array()) {
        auto project = projectFrom(entry, since_);
        if (!project)
            continue;
        const bool duplicate = std::any_of(projects.begin(), projects.end(),
                                           [&](const auto& p) { return p.root == project->root; });
        if (!duplicate)
            projects.push_back(std::move(*project));
    }
    return projects;
}

void ProjectsRegistry::save(const std::vector<RegisteredProject>& projects) {
    // memory_ takes the full list, listable or not; only the file leaves out entries that are not
    // valid UTF-8. A failed write is only reported, and memory_ already holds the change.
    memory_ = projects;
    if (!home_)
        return;
    json::array list;
    for (const auto& project : projects)
        if (isListable(project))
            list.push_back(projectTo(project));
    const json::object document{{"version", 1}, {"projects", std::move(list)}};
    if (auto written = writeJsonFileAtomically(*home_ / "projects.json", document); !written)
        std::cerr << "tessary: " << written.error() << "\n";
}

template <class Change>
auto ProjectsRegistry::change(Change&& edit) {
    // The lock is taken before the read and kept in this scope through the write, so the read,
    // edit and write run as one step under it.
    std::optional<FileLock> lock;
    if (home_)
        lock.emplace(*home_ / "projects.lock");
    auto loaded = load();
    if (!loaded) {
        // Nothing is written over a file that could not be read: the change
        // lives in this engine's memory only.
        std::cerr << "tessary: " << loaded.error() << "; the change is not saved\n";
        // The edit goes to memory_ directly, so later calls see it while the file stays
        // unreadable.
        auto outcome = edit(memory_);
        return outcome;
    }
    auto projects = std::move(loaded).value();
    auto outcome = edit(projects);
    save(projects);
    return outcome;
}

std::vector<RegisteredProject> ProjectsRegistry::projects() {
    if (!home_)
        return memory_;
    FileLock lock(*home_ / "projects.lock");
    auto loaded = load();
    if (!loaded) {
        std::cerr << "tessary: " << loaded.error() << "\n";
        return memory_;
    }
    // A successful read replaces memory_, so a later failure falls back to this list.
    memory_ = *loaded;
    return std::move(loaded).value();
}

bool isListable(const RegisteredProject& project) {
    return model::isValidUTF8(project.root) && model::isValidUTF8(project.name);
}

RegisteredProject ProjectsRegistry::open(const std::string& root, TimePoint now) {
    return change([&](std::vector<RegisteredProject>& projects) {
        for (auto& project : projects) {
            if (project.root != root)
                continue;
            project.open = true;
            return project;
        }
        // A new folder is appended as open, not raised and added now, which keeps the list in
        // order of first opening.
        RegisteredProject added{root, folderName(root), true, now, false};
        projects.push_back(added);
        return added;
    });
}

bool ProjectsRegistry::close(const std::string& root) {
    return change([&](std::vector<RegisteredProject>& projects) {
        for (auto& project : projects) {
            if (project.root != root)
                continue;
            project.open = false;
            return true;
        }
        // Even when the folder is unknown, change still writes the list back.
        return false;
    });
}

void ProjectsRegistry::markRaised(const std::string& root) {
    change([&](std::vector<RegisteredProject>& projects) {
        // An unknown root changes nothing; the return value only gives change a result type.
        for (auto& project : projects)
            if (project.root == root)
                project.raised = true;
        return true;
    });
}

}  // namespace tessary::engine
