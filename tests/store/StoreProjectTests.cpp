// Opening and closing projects, the folder panels and other instances.

#include "StoreHarness.h"

namespace tessary::store::testing {
namespace {

using Fields = bridge::DesktopBridging::Fields;
using Op = platform::FakeDesktopServices::Operation;

// Exercises project switching and closing through the store. Requests go to a fake bridge, replies
// are completed by hand with completeLatest, and settle() runs between steps so queued work can
// proceed. The tests check the normalised repo field that is sent, the state cleared when a switch
// starts, when the repository is remembered in defaults, and how an item announced by a
// notification waits for its project's snapshot. While an action is running, project requests are
// refused without touching the waiting selection, the error or the notice. The folder choosers
// either open a project in this store or launch another instance, and allProjectsSnapshot builds
// the agent-less "all" scope view.
DesktopSnapshot allProjectsSnapshot() {
    DesktopSnapshot snapshot = makeSnapshot("all", "All Projects");
    snapshot.scope = "all";
    snapshot.agents.clear();
    return snapshot;
}

TEST_F(StoreTest, OpenProjectSendsTheStandardizedTarget) {
    struct Case {
        const char* root;
        const char* sent;
    };
    // "all" passes through as it is; paths are normalised by their text alone, dropping dot
    // segments, doubled slashes and a trailing slash. For example, /work/./web//x/.. becomes
    // /work/web.
    const std::vector<Case> cases = {
        {"all", "all"},
        {"/work/web", "/work/web"},
        {"/work/web/../web/", "/work/web"},
        {"/work/./web//x/..", "/work/web"},
    };
    for (const auto& c : cases) {
        store.reset();
        connectWith();
        store->openProject(c.root);
        settle();
        ASSERT_EQ(bridge->last().method, "openProject") << c.root;
        EXPECT_EQ(bridge->last().fields, (Fields{{"repo", c.sent}})) << c.root;
    }
}

TEST_F(StoreTest, OpeningAProjectLandsOnItAndRemembersIt) {
    connectWith();
    store->setPendingAction(makeAction("a"));
    store->setActionText("typed");
    store->setNotice("Old");
    store->setError("Old", ErrorSource::read);
    store->setSelectedID("general:ada");
    store->openProject("/work/web");
    // The switch clears the pending action, the typed text, the notice and the error at once,
    // before any reply arrives, and marks the store busy.
    EXPECT_TRUE(store->isBusy());
    EXPECT_FALSE(store->pendingAction());
    EXPECT_EQ(store->actionText(), "");
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(store->error());
    settle();

    // The project has no general: the setup panel decides afresh and shows.
    auto web = makeSnapshot("/work/web", "web");
    // The web project has only a worker agent and no general, so the selection falls to worker and
    // the setup panel is shown.
    web.agents = {makeItem("worker")};
    bridge->completeLatest("openProject", snapshotReply(web, "w1"));
    settle();
    EXPECT_FALSE(store->isBusy());
    EXPECT_EQ(store->repository(), "/work/web");
    EXPECT_EQ(store->selectedID(), "worker");
    EXPECT_TRUE(store->setupVisible());
    EXPECT_EQ(defaults.string("Tessary.repository"), "/work/web");
    // The window title takes the project name from the snapshot, after an em dash.
    EXPECT_EQ(store->windowTitle(), "Tessary \u2014 web");
}

// A notification click asks for the item it announced: selected at once when
// its project is on view, else once that project's snapshot holds it, unless
// the user chose otherwise or moved to another project in between.
TEST_F(StoreTest, AnAnnouncedItemIsSelectedWhenItsProjectShowsIt) {
    // Between is what happens after the poll reply arrives and before the project's own reply.
    enum class Between { nothing, userSelects, otherProject, closeProject };
    struct Case {
        const char* name;
        std::string projectRoot;  // of the announced item
        Between between;
        bool webHoldsItem;
        std::optional<std::string> selected;  // once the project's snapshot is applied
    };
    const Case cases[] = {
        {"the project on view", "/work/repo", Between::nothing, false, "ask-1"},
        {"another project", "/work/web", Between::nothing, true, "ask-1"},
        {"another project that no longer holds it", "/work/web", Between::nothing, false, "worker"},
        {"the user selects first", "/work/web", Between::userSelects, true, "worker"},
        // Refused while the first request runs: a refused request changes
        // nothing, the wait included.
        {"another switch refused first", "/work/web", Between::otherProject, true, "ask-1"},
        {"a close refused first", "/work/web", Between::closeProject, true, "ask-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        auto repo = makeSnapshot("/work/repo");
        repo.humans = {makeItem("ask-1", "question", "Waiting")};
        connectWith(repo);
        ASSERT_EQ(store->selectedID(), "general:ada");

        // For the project already on view the selection happens at once, and a second announcement
        // of an id the snapshot lacks leaves that selection unchanged.
        if (c.projectRoot == "/work/repo") {
            store->selectAnnounced("ask-1", c.projectRoot);
            EXPECT_EQ(store->selectedID(), c.selected) << "at once";
            store->selectAnnounced("gone", c.projectRoot);
            EXPECT_EQ(store->selectedID(), c.selected) << "only an item the snapshot holds";
            continue;
        }
        // A poll is on its way when the click comes.
        store->refresh();
        settle();
        // The project switch is queued behind the running poll, and selectAnnounced only records
        // the item to wait for.
        store->openProject(c.projectRoot);
        store->selectAnnounced("ask-1", c.projectRoot);
        EXPECT_EQ(store->selectedID(), "general:ada") << "not before its project shows";
        settle();
        // The poll brings the project still on view: nothing to select yet.
        bridge->completeLatest("snapshot", snapshotReply(repo, "t2"));
        settle();
        EXPECT_EQ(store->selectedID(), "general:ada");

        // A user selection ends the wait. The other project and close requests arrive while the
        // switch is still running, so they are refused.
        switch (c.between) {
            case Between::nothing:
                break;
            case Between::userSelects:
                store->setSelectedID("general:ada");
                break;
            case Between::otherProject:
                store->openProject("/work/other");
                break;
            case Between::closeProject:
                store->closeProject("/work/other");
                break;
        }
        auto web = makeSnapshot("/work/web", "web");
        web.agents = {makeItem("worker")};
        // When the web snapshot lacks ask-1, the selection falls to worker as for any fresh
        // project.
        if (c.webHoldsItem)
            web.humans = {makeItem("ask-1", "question", "Waiting")};
        bridge->completeLatest("openProject", snapshotReply(web, "w1"));
        settle();
        EXPECT_EQ(store->selectedID(), c.selected);

        // The wait is over either way: a later snapshot of the project does
        // not take the selection.
        store->setSelectedID("worker");
        web.humans = {makeItem("ask-1", "question", "Waiting")};
        store->refresh();
        settle();
        bridge->completeLatest("snapshot", snapshotReply(web, "w2"));
        settle();
        EXPECT_EQ(store->selectedID(), "worker");
    }
}

// A notification click while an action runs: the project request it makes,
// and any other, is refused and leaves the waiting selection as it was; the
// project opened once the action is over still gets its item selected.
TEST_F(StoreTest, ARefusedProjectRequestLeavesTheAnnouncedItemWaiting) {
    enum class Refused { openOther, openSame, closeOther };
    const std::pair<const char*, Refused> cases[] = {
        {"opening another project", Refused::openOther},
        {"opening its project", Refused::openSame},
        {"closing another project", Refused::closeOther},
    };
    for (const auto& [name, refused] : cases) {
        SCOPED_TRACE(name);
        store.reset();
        auto repo = makeSnapshot("/work/repo");
        repo.actions = {makeAction("a")};
        connectWith(repo);
        // Starting an action makes the store busy, and being busy is what refuses the project
        // requests below.
        store->requestAction(makeAction("a"), std::nullopt);
        settle();
        ASSERT_TRUE(store->isBusy());

        // The item is announced for /work/web while busy; the wait is recorded even though the
        // switch itself is refused.
        store->selectAnnounced("ask-1", "/work/web");
        switch (refused) {
            case Refused::openOther:
                store->openProject("/work/other");
                break;
            case Refused::openSame:
                store->openProject("/work/web");
                break;
            case Refused::closeOther:
                store->closeProject("/work/other");
                break;
        }
        settle();
        // None of the refused requests reaches the bridge.
        EXPECT_EQ(bridge->count("openProject") + bridge->count("closeProject"), 0u);

        bridge->completeLatest("action", resultReply(makeResult("Done"), repo));
        settle();
        ASSERT_FALSE(store->isBusy());
        // Once the action is done, the user opens the project again, and the item still waiting is
        // selected from its snapshot.
        store->openProject("/work/web");
        settle();
        auto web = makeSnapshot("/work/web", "web");
        web.agents = {makeItem("worker")};
        web.humans = {makeItem("ask-1", "question", "Waiting")};
        bridge->completeLatest("openProject", snapshotReply(web, "w1"));
        settle();
        EXPECT_EQ(store->selectedID(), "ask-1");
    }
}

TEST_F(StoreTest, TheAllProjectsViewIsNeverRemembered) {
    // The view's root is "all" or names no folder at all.
    for (const std::string root : {"all", ""}) {
        store.reset();
        // Defaults are cleared so that the only remembered repository is the one connectWith
        // records, /work/repo.
        defaults = {};
        connectWith();
        store->openProject("all");
        settle();
        auto view = allProjectsSnapshot();
        view.repo.root = root;
        bridge->completeLatest("openProject", snapshotReply(view));
        settle();
        // The remembered repository stays the one before the switch, and the setup panel stays
        // hidden for the all view.
        EXPECT_EQ(defaults.string("Tessary.repository"), "/work/repo") << root;
        EXPECT_EQ(store->windowTitle(), "Tessary \u2014 All Projects") << root;
        EXPECT_FALSE(store->setupVisible()) << root;
    }
}

TEST_F(StoreTest, AProjectNotRememberedWhenTheStoreDoesNotRemember) {
    // With remembering off, a completed switch writes no repository to defaults.
    makeStore({.remember = RememberRepository::no});
    connectWith();
    store->openProject("/work/web");
    settle();
    bridge->completeLatest("openProject", snapshotReply(makeSnapshot("/work/web")));
    settle();
    EXPECT_FALSE(defaults.string("Tessary.repository"));
}

TEST_F(StoreTest, OpenProjectWithoutAnEngine) {
    makeStore();
    store->openProject("all");
    // Without an engine, "all" does nothing: no start and no repository.
    EXPECT_TRUE(bridge->starts.empty());
    EXPECT_FALSE(store->repository());

    store->openProject("/work/web/./");
    // A folder path instead starts the engine on the normalised path rather than sending an
    // openProject request.
    EXPECT_EQ(bridge->starts, (std::vector<std::string>{"/work/web"}));
    EXPECT_TRUE(store->isConnected());
}

TEST_F(StoreTest, AProjectRequestWaitsForARunningAction) {
    auto snapshot = makeSnapshot("/work/repo");
    snapshot.actions = {makeAction("a")};
    connectWith(snapshot);
    store->requestAction(makeAction("a"), std::nullopt);
    settle();
    store->setError("Shown", ErrorSource::action);
    store->setNotice("Shown");
    store->openProject("/work/web");
    store->closeProject("/work/web");
    settle();
    EXPECT_EQ(bridge->count("openProject") + bridge->count("closeProject"), 0u);
    // Unlike a switch that goes ahead, a refused one clears neither the error nor the notice.
    EXPECT_EQ(store->error(), "Shown");
    EXPECT_EQ(store->notice(), "Shown");
}

TEST_F(StoreTest, AFailedProjectRequestIsAnActionError) {
    connectWith();
    store->openProject("/work/web");
    settle();
    bridge->completeLatest("openProject", failed("No such project."));
    settle();
    // A failed switch is shown as an action error, ends the busy state and keeps the current
    // repository.
    EXPECT_EQ(store->error(), "No such project.");
    EXPECT_EQ(store->errorSource(), ErrorSource::action);
    EXPECT_FALSE(store->isBusy());
    EXPECT_EQ(store->repository(), "/work/repo");
}

TEST_F(StoreTest, ARestartBeforeTheProjectTaskRunsDropsTheRequest) {
    connectWith();
    store->openProject("/work/web");
    // Reconnecting before settle runs drops the queued switch, so it is never sent and busy is
    // cleared.
    store->connect("/work/other");
    settle();
    EXPECT_EQ(bridge->count("openProject"), 0u);
    EXPECT_FALSE(store->isBusy());
}

TEST_F(StoreTest, CloseProject) {
    auto snapshot = makeSnapshot("/work/repo");
    connectWith(snapshot);
    store->closeProject("/work/web/../web");
    settle();
    ASSERT_EQ(bridge->last().method, "closeProject");
    // Closing normalises its path the same way opening does.
    EXPECT_EQ(bridge->last().fields, (Fields{{"repo", "/work/web"}}));

    // Closing does not decide the setup panel afresh: a panel the user
    // opened on a complete workspace stays open.
    store->setSetupVisibility(true, "/work/repo");
    bridge->completeLatest("closeProject", snapshotReply(snapshot));
    settle();
    EXPECT_TRUE(store->setupVisible());
    EXPECT_FALSE(store->isBusy());

    // "all" is only a path here.
    store->closeProject("all");
    settle();
    // As a close target, "all" becomes an absolute path instead of passing through as it is.
    EXPECT_NE(bridge->last().fields.at("repo"), "all");
    EXPECT_EQ(bridge->last().fields.at("repo").front(), '/');
}

TEST_F(StoreTest, CloseProjectNeedsAnEngine) {
    makeStore();
    store->closeProject("/work/web");
    settle();
    // With no engine, closing neither sends a request nor starts one.
    EXPECT_TRUE(bridge->requests.empty());
    EXPECT_TRUE(bridge->starts.empty());
}

TEST_F(StoreTest, TheFolderPanels) {
    connectWith();
    store->chooseRepository();
    store->chooseRepositoryForNewWindow();
    // Both panels are queued, and the answers go to them in order: the first opens a project here,
    // the second launches another instance.
    ASSERT_EQ(chooser.requests().size(), 2u);
    EXPECT_EQ(chooser.requests()[0].title, "Add a folder to Tessary");
    EXPECT_EQ(chooser.requests()[0].prompt, "Add folder");
    EXPECT_EQ(chooser.requests()[1].title, "Open a folder in a new window");
    EXPECT_EQ(chooser.requests()[1].prompt, "Open in new window");

    ASSERT_TRUE(chooser.answer("/work/added"));
    settle();
    EXPECT_EQ(bridge->last().method, "openProject");
    EXPECT_EQ(bridge->last().fields.at("repo"), "/work/added");
    ASSERT_TRUE(chooser.answer("/work/elsewhere"));
    EXPECT_EQ(desktop.calls().back(),
              (platform::FakeDesktopServices::Call{Op::launchInstance, "/work/elsewhere"}));

    // Cancelling does nothing.
    const auto requests = bridge->requests.size();
    const auto calls = desktop.calls().size();
    store->chooseRepository();
    store->chooseRepositoryForNewWindow();
    chooser.answer(std::nullopt);
    chooser.answer(std::nullopt);
    settle();
    EXPECT_EQ(bridge->requests.size(), requests);
    EXPECT_EQ(desktop.calls().size(), calls);
}

TEST_F(StoreTest, AChosenFolderConnectsAStoreWithoutAnEngine) {
    makeStore();
    store->chooseRepository();
    chooser.answer("/work/added");
    // A folder chosen while no engine runs starts the engine on that folder.
    EXPECT_EQ(bridge->starts, (std::vector<std::string>{"/work/added"}));
}

TEST_F(StoreTest, AFailedLaunchOfAnotherInstanceShowsNothing) {
    makeStore();
    desktop.failures[Op::launchInstance] = "no executable";
    store->launchAnother("/work/elsewhere");
    // A failed launch is attempted exactly once and sets no error.
    EXPECT_FALSE(store->error());
    EXPECT_EQ(desktop.calls().size(), 1u);
}

}  // namespace
}  // namespace tessary::store::testing
