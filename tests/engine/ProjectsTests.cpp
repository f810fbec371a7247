// Opening and closing projects, the projects list in every snapshot, what
// waits on the user across projects in every snapshot, and the all-projects
// view.

#include <unistd.h>

#include <boost/json.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DurableReplaceTrace.h"
#include "EngineFixture.h"

namespace tessary::engine::testing {
namespace {

class ProjectsTest : public EngineTest {
  protected:
    std::filesystem::path second = scratch.makeFolder("beta");
    std::unique_ptr<EngineProcess> engine = startEngine(folder);

    // Opens the folder and raises its generals, so it has items waiting.
    void openAndRaise(const std::filesystem::path& root) {
        TESSARY_REPLY(opened, engine->request("openProject", {{"repo", root.string()}}));
        ASSERT_TRUE(opened.ok);
        TESSARY_REPLY(raised, engine->request("action", {{"actionId", "raise-general"}}));
        ASSERT_TRUE(raised.ok);
    }

    // The registry file as a reader finds it: each root with its "raised"
    // flag, or nothing when the file is missing or does not parse.
    [[nodiscard]] std::optional<std::map<std::string, bool>> listedProjects() const {
        boost::system::error_code error;
        const auto value = boost::json::parse(readText(home / "projects.json"), error);
        const auto* object = value.if_object();
        const auto* list = object ? object->if_contains("projects") : nullptr;
        if (error || !list || !list->is_array())
            return std::nullopt;
        std::map<std::string, bool> projects;
        for (const auto& entry : list->get_array()) {
            const auto& project = entry.as_object();
            projects[std::string(project.at("root").as_string())] = project.at("raised").as_bool();
        }
        return projects;
    }

    // The copies of the registry that were set aside, by their contents.
    [[nodiscard]] std::vector<std::string> setAsideCopies() const {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(home))
            if (entry.path().filename().string().starts_with("projects.json.unreadable-"))
                copies.push_back(readText(entry.path()));
        std::sort(copies.begin(), copies.end());
        return copies;
    }
};

TEST_F(ProjectsTest, OpeningAddsAndSwitchesClosingKeepsTheProjectKnown) {
    TESSARY_REPLY(opened,
                  engine->request("openProject", {{"repo", second.string() + "/../beta/"}}));
    ASSERT_TRUE(opened.ok && opened.snapshot);
    EXPECT_EQ(opened.snapshot->repo.root, second.string());
    const auto* alpha = findProject(*opened.snapshot, folder);
    const auto* beta = findProject(*opened.snapshot, second);
    ASSERT_TRUE(alpha && beta);
    EXPECT_FALSE(alpha->current);
    EXPECT_TRUE(beta->current);
    EXPECT_EQ(alpha->open, std::optional<bool>(true));
    EXPECT_EQ(beta->open, std::optional<bool>(true));
    EXPECT_TRUE(readText(home / "projects.json").find(second.string()) != std::string::npos);

    // Closing another project leaves the view where it is.
    TESSARY_REPLY(closed, engine->request("closeProject", {{"repo", folder.string()}}));
    ASSERT_TRUE(closed.ok && closed.snapshot);
    EXPECT_EQ(closed.snapshot->repo.root, second.string());
    EXPECT_EQ(findProject(*closed.snapshot, folder)->open, std::optional<bool>(false));

    // Closing the one shown moves to the next open project, or to all of them.
    TESSARY_REPLY(last, engine->request("closeProject", {{"repo", second.string()}}));
    ASSERT_TRUE(last.ok && last.snapshot);
    EXPECT_EQ(last.snapshot->scope, std::optional<std::string>("all"));
    EXPECT_EQ(last.snapshot->repo.root, "");

    // A closed project opens again.
    TESSARY_REPLY(reopened, engine->request("openProject", {{"repo", folder.string()}}));
    ASSERT_TRUE(reopened.ok && reopened.snapshot);
    EXPECT_EQ(reopened.snapshot->repo.root, folder.string());
    EXPECT_EQ(findProject(*reopened.snapshot, folder)->open, std::optional<bool>(true));
}

// The engine's home is where the app starts before the user has chosen a
// folder: it is the workspace with no folder, not a project to raise a
// general in, however it is reached.
TEST_F(ProjectsTest, TheEngineHomeIsTheWorkspaceWithNoFolder) {
    const auto throughLink = scratch.path() / "home-link";
    std::filesystem::create_directory_symlink(home, throughLink);
    struct Way {
        const char* name;
        std::function<Result<model::DesktopResponse, std::string>(EngineProcess&)> open;
        std::filesystem::path start;
    };
    const auto snapshotOf = [](EngineProcess& process) { return process.request("snapshot", {}); };
    const auto openHome = [&](EngineProcess& process) {
        return process.request("openProject", {{"repo", home.string()}});
    };
    const Way ways[] = {
        {"started there", snapshotOf, home},
        {"started through a link", snapshotOf, throughLink},
        {"opened as a project", openHome, folder},
    };
    for (const auto& way : ways) {
        auto process = startEngine(way.start);
        TESSARY_REPLY(reply, way.open(*process));
        ASSERT_TRUE(reply.ok && reply.snapshot) << way.name;
        const auto& snapshot = *reply.snapshot;
        EXPECT_EQ(snapshot.repo.name, "No folder") << way.name;
        EXPECT_FALSE(snapshot.setup) << way.name;
        EXPECT_TRUE(snapshot.actions.empty()) << way.name;
        EXPECT_TRUE(snapshot.agents.empty()) << way.name;
        // Nothing to do there, and it is never listed among the projects.
        TESSARY_REPLY(raised, process->request("action", {{"actionId", "raise-general"}}));
        EXPECT_FALSE(raised.ok) << way.name;
        ASSERT_TRUE(snapshot.projects) << way.name;
        for (const auto& project : *snapshot.projects)
            EXPECT_NE(project.root, std::filesystem::canonical(home).string()) << way.name;
    }
    EXPECT_EQ(readText(home / "projects.json").find("\"" + home.string() + "\""),
              std::string::npos);
    // The folder the first engine was started on stays listed.
    TESSARY_REPLY(listed, engine->request("snapshot", {}));
    ASSERT_TRUE(listed.snapshot);
    EXPECT_TRUE(findProject(*listed.snapshot, folder));
}

TEST_F(ProjectsTest, AllProjectsViewGathersWhatWaitsAcrossOpenProjects) {
    openAndRaise(folder);
    openAndRaise(second);
    TESSARY_REPLY(single, engine->request("snapshot"));
    ASSERT_TRUE(single.snapshot);
    const auto perProject =
        static_cast<std::size_t>(findProject(*single.snapshot, second)->needsYou.value_or(0));
    ASSERT_GT(perProject, 0u);

    TESSARY_REPLY(all, engine->request("openProject", {{"repo", "all"}}));
    ASSERT_TRUE(all.ok && all.snapshot);
    const auto& view = *all.snapshot;
    EXPECT_TRUE(view.coversAllProjects());
    EXPECT_EQ(view.repo.root, "");
    ASSERT_TRUE(view.waiting);
    EXPECT_EQ(view.waiting->size(), 2 * perProject);
    std::set<std::string> roots, ids;
    for (const auto& entry : *view.waiting) {
        roots.insert(entry.projectRoot);
        ids.insert(entry.id);
    }
    EXPECT_EQ(roots, (std::set<std::string>{folder.string(), second.string()}));
    EXPECT_EQ(ids.size(), view.waiting->size()) << "waiting ids must not collide across projects";
    for (const auto& item : view.agents) {
        ASSERT_TRUE(item.project);
        if (item.isGeneral()) {
            EXPECT_NE(item.id.find('@'), std::string::npos) << item.id;
        }
    }
    ASSERT_TRUE(view.projects);
    for (const auto& project : *view.projects) {
        EXPECT_FALSE(project.current);
        EXPECT_GT(project.generals, 0);
        EXPECT_GT(project.marching.value_or(0), 0);
    }

    // The view stays until a folder is opened, and its actions reach their project.
    TESSARY_REPLY(again, engine->request("snapshot", {{"known", *all.tag}}));
    EXPECT_EQ(again.unchanged, std::optional<bool>(true));
    const auto& firstWaiting = view.waiting->front();
    const auto* item = findById(view.humans, firstWaiting.id);
    ASSERT_TRUE(item && !item->actions.empty());
    TESSARY_REPLY(acted, engine->request("action", {{"actionId", item->actions.front().id},
                                                    {"text", "sqlite"}}));
    ASSERT_TRUE(acted.ok && acted.snapshot && acted.snapshot->waiting);
    EXPECT_TRUE(acted.snapshot->coversAllProjects());
    EXPECT_EQ(acted.snapshot->waiting->size(), view.waiting->size() - 1);
    EXPECT_EQ(findProject(*acted.snapshot, firstWaiting.projectRoot)->needsYou,
              std::optional<std::int64_t>(perProject - 1));

    // A closed project leaves the view.
    TESSARY_REPLY(closed, engine->request("closeProject", {{"repo", second.string()}}));
    ASSERT_TRUE(closed.ok && closed.snapshot && closed.snapshot->waiting);
    for (const auto& entry : *closed.snapshot->waiting)
        EXPECT_EQ(entry.projectRoot, folder.string());
}

TEST_F(ProjectsTest, EveryFolderSnapshotCarriesWhatWaitsAcrossTheOpenProjects) {
    openAndRaise(folder);
    openAndRaise(second);
    TESSARY_REPLY(shown, engine->request("snapshot"));
    ASSERT_TRUE(shown.snapshot && shown.snapshot->waiting);
    const auto& snapshot = *shown.snapshot;
    EXPECT_EQ(snapshot.repo.root, second.string());

    // The project on view: its own waiting humans, marked with it.
    std::vector<std::string> expectedHere;
    for (const auto& item : snapshot.humans)
        if (item.status != "Note")
            expectedHere.push_back(item.id);
    std::map<std::string, std::vector<std::string>> byProject;
    for (const auto& entry : *snapshot.waiting) {
        byProject[entry.projectRoot].push_back(entry.id);
        EXPECT_EQ(entry.projectName, entry.projectRoot == folder.string() ? "alpha" : "beta");
    }
    EXPECT_EQ(byProject[second.string()], expectedHere);
    // The other open project: as many as its count says.
    EXPECT_EQ(byProject[folder.string()].size(),
              static_cast<std::size_t>(findProject(snapshot, folder)->needsYou.value_or(-1)));
    EXPECT_FALSE(byProject[folder.string()].empty());
    EXPECT_EQ(byProject.size(), 2u);

    // A closed project's items wait no more.
    TESSARY_REPLY(closed, engine->request("closeProject", {{"repo", folder.string()}}));
    ASSERT_TRUE(closed.ok && closed.snapshot && closed.snapshot->waiting);
    EXPECT_EQ(closed.snapshot->repo.root, second.string());
    for (const auto& entry : *closed.snapshot->waiting)
        EXPECT_EQ(entry.projectRoot, second.string());
    EXPECT_EQ(closed.snapshot->waiting->size(), expectedHere.size());
}

TEST_F(ProjectsTest, TwoEnginesShareTheRegistryWithoutLosingEachOthersProjects) {
    auto other = startEngine(second);
    const auto third = scratch.makeFolder("gamma");
    TESSARY_REPLY(opened, other->request("openProject", {{"repo", third.string()}}));
    ASSERT_TRUE(opened.ok);
    TESSARY_REPLY(seen, engine->request("snapshot"));
    ASSERT_TRUE(seen.snapshot);
    for (const auto& root : {folder, second, third})
        EXPECT_TRUE(findProject(*seen.snapshot, root)) << root;
}

TEST_F(ProjectsTest, AnUnreadableRegistryIsSetAsideNotOverwritten) {
    EXPECT_EQ(engine->finish(), 0);
    writeText(home / "projects.json", "{ this is not json");
    auto fresh = startEngine(folder);
    TESSARY_REPLY(reply, fresh->request("snapshot"));
    ASSERT_TRUE(reply.ok && reply.snapshot);
    EXPECT_TRUE(findProject(*reply.snapshot, folder));
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(home))
        if (entry.path().filename().string().starts_with("projects.json.unreadable-") &&
            readText(entry.path()) == "{ this is not json")
            setAside = true;
    EXPECT_TRUE(setAside);
}

// A folder reached through a UTF-8 link whose real path is not UTF-8 (a
// Latin-1 "café"): JSON cannot hold that path, so it must never reach the
// shared list, whose every other project and "raised" flag would otherwise
// be lost for every window at the next read.
TEST_F(ProjectsTest, AFolderWhoseRealPathIsNotUtf8IsRefusedAndTheListKeptWhole) {
    openAndRaise(second);
    const auto latin1 = scratch.path() / "caf\xe9";
    std::filesystem::create_directory(latin1);
    const auto link = scratch.path() / "caf\xc3\xa9";
    std::filesystem::create_directory_symlink(latin1, link);
    const std::map<std::string, bool> before{{folder.string(), false}, {second.string(), true}};
    ASSERT_EQ(listedProjects(), before);

    struct Case {
        const char* name;
        std::function<void()> attempt;
    };
    const Case cases[] = {
        {"opened through the link",
         [&] {
             TESSARY_REPLY(opened, engine->request("openProject", {{"repo", link.string()}}));
             EXPECT_FALSE(opened.ok);
             ASSERT_TRUE(opened.error);
             EXPECT_EQ(opened.error->code, "folder_name");
             EXPECT_NE(opened.error->message.find(link.string()), std::string::npos);
         }},
        {"closed through the link",
         [&] {
             TESSARY_REPLY(closed, engine->request("closeProject", {{"repo", link.string()}}));
             EXPECT_FALSE(closed.ok);
         }},
        {"an engine started in it",
         [&] {
             auto inside = startEngine(link);
             for (int poll = 0; poll < 2; ++poll) {
                 TESSARY_REPLY(polled, inside->request("snapshot"));
                 EXPECT_FALSE(polled.ok);
                 ASSERT_TRUE(polled.error);
                 EXPECT_EQ(polled.error->code, "folder_name");
             }
             EXPECT_EQ(inside->finish(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.attempt();
        EXPECT_EQ(listedProjects(), before);
        TESSARY_REPLY(seen, engine->request("snapshot"));
        ASSERT_TRUE(seen.ok && seen.snapshot);
        EXPECT_TRUE(findProject(*seen.snapshot, folder) && findProject(*seen.snapshot, second));
        EXPECT_EQ(setAsideCopies(), std::vector<std::string>());
    }
}

// Copies set aside within one second must not replace each other: each holds
// what may be the user's only record of their projects.
TEST_F(ProjectsTest, EveryUnreadableRegistrySetAsideIsKeptEvenWithinOneSecond) {
    const std::vector<std::string> damaged{"{ first", "{ second", "{ third"};
    for (const auto& text : damaged) {
        writeText(home / "projects.json", text);
        TESSARY_REPLY(reply, engine->request("snapshot"));
        ASSERT_TRUE(reply.ok);
    }
    EXPECT_EQ(setAsideCopies(), damaged);
}

// Only a file that was read whole and failed to parse is set aside. One that
// cannot be read at all (a folder in its place here, as an unreadable mode
// means nothing to the root user tests run as) is neither moved nor written
// over, while the engine goes on answering.
TEST_F(ProjectsTest, ARegistryThatCannotBeReadIsNeitherMovedNorReplaced) {
    EXPECT_EQ(engine->finish(), 0);
    std::filesystem::remove(home / "projects.json");
    std::filesystem::create_directory(home / "projects.json");
    writeText(home / "projects.json" / "keep", "kept");

    auto fresh = startEngine(folder);
    TESSARY_REPLY(opened, fresh->request("openProject", {{"repo", second.string()}}));
    ASSERT_TRUE(opened.ok && opened.snapshot);
    EXPECT_EQ(opened.snapshot->repo.root, second.string());
    TESSARY_REPLY(raised, fresh->request("action", {{"actionId", "raise-general"}}));
    EXPECT_TRUE(raised.ok);

    EXPECT_TRUE(std::filesystem::is_directory(home / "projects.json"));
    EXPECT_EQ(readText(home / "projects.json" / "keep"), "kept");
    EXPECT_EQ(setAsideCopies(), std::vector<std::string>());
    EXPECT_EQ(fresh->finish(), 0);
}

// Every file the engine replaces is flushed before the rename and its folder
// after, as seen in the system calls of real runs.
TEST_F(ProjectsTest, ReplacedFilesAreFlushedBeforeAndAfterTheirRename) {
    EXPECT_EQ(engine->finish(), 0);
    const auto trace = scratch.path() / "calls";
    const std::string program = TESSARY_ENGINE_PATH;
    const std::vector<std::vector<std::string>> runs{
        {program, "desktop", "--repo", second.string()},
        {program, "telemetry", "on"},
        {program, "--internal-app-open"},
    };
    for (const auto& run : runs) {
        const int status = tessary::testing::runTraced(trace.string(), run,
                                                       {{"TESSARY_HOME", home.string()},
                                                        {"TESSARY_SURFACE", "test"},
                                                        {"TESSARY_TELEMETRY_DISABLED", ""},
                                                        {"DO_NOT_TRACK", ""}});
        ASSERT_EQ(status, 0) << run[1] << " (strace, from Debian's strace package, is needed)";
        const auto replaced = tessary::testing::replacedFiles(readText(trace));
        EXPECT_FALSE(replaced.empty()) << run[1];
        for (const auto& file : replaced) {
            EXPECT_TRUE(file.flushedBefore) << file.path;
            EXPECT_TRUE(file.folderFlushedAfter) << file.path;
        }
    }
    EXPECT_EQ(listedProjects()->count(second.string()), 1U);
}

}  // namespace
}  // namespace tessary::engine::testing
