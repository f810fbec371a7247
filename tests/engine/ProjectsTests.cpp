// Opening and closing projects, the projects list in every snapshot, what
// waits on the user across projects in every snapshot, and the all-projects
// view.

#include <functional>
#include <map>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace tessary::engine::testing
