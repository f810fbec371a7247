#include "ProjectsRegistry.h"

#include <algorithm>
#include <boost/json.hpp>
#include <iostream>

#include "Files.h"

namespace tessary::engine {

namespace json = boost::json;

namespace {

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

std::string folderName(const std::string& root) {
    const auto name = std::filesystem::path(root).filename().string();
    return name.empty() ? root : name;
}

ProjectsRegistry::ProjectsRegistry(std::optional<std::filesystem::path> home, TimePoint since)
    : home_(std::move(home)), since_(since) {}

std::vector<RegisteredProject> ProjectsRegistry::load() {
    if (!home_)
        return memory_;
    const auto file = *home_ / "projects.json";
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        return {};
    const auto text = readFile(file);
    boost::system::error_code error;
    const auto value = text ? json::parse(*text, error) : json::value();
    const auto* object = value.if_object();
    const auto* list = object ? object->if_contains("projects") : nullptr;
    if (!text || error || !list || !list->is_array()) {
        const auto aside = file.string() + ".unreadable-" + isoText(Clock::now());
        std::error_code renameError;
        std::filesystem::rename(file, aside, renameError);
        std::cerr << "tessary: " << file.string() << " could not be read; it was moved to " << aside
                  << "\n";
        return {};
    }
    std::vector<RegisteredProject> projects;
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
    memory_ = projects;
    if (!home_)
        return;
    json::array list;
    for (const auto& project : projects)
        list.push_back(projectTo(project));
    const json::object document{{"version", 1}, {"projects", std::move(list)}};
    if (auto written =
            writeFileAtomically(*home_ / "projects.json", json::serialize(document) + "\n");
        !written)
        std::cerr << "tessary: " << written.error() << "\n";
}

template <class Change>
auto ProjectsRegistry::change(Change&& edit) {
    std::optional<FileLock> lock;
    if (home_)
        lock.emplace(*home_ / "projects.lock");
    auto projects = load();
    auto outcome = edit(projects);
    save(projects);
    return outcome;
}

std::vector<RegisteredProject> ProjectsRegistry::projects() {
    if (!home_)
        return memory_;
    FileLock lock(*home_ / "projects.lock");
    return load();
}

RegisteredProject ProjectsRegistry::open(const std::string& root, TimePoint now) {
    return change([&](std::vector<RegisteredProject>& projects) {
        for (auto& project : projects) {
            if (project.root != root)
                continue;
            project.open = true;
            return project;
        }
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
        return false;
    });
}

void ProjectsRegistry::markRaised(const std::string& root) {
    change([&](std::vector<RegisteredProject>& projects) {
        for (auto& project : projects)
            if (project.root == root)
                project.raised = true;
        return true;
    });
}

}  // namespace tessary::engine
