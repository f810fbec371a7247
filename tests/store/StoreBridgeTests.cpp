// The store on the real bridge and a real engine process, with time on a
// virtual clock: the engine's pipes and exit arrive on the GLib main context,
// while polls, restarts and the store's own tasks run only when the test says
// so. That fixes the order of events that a real loop would leave to chance.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "StoreHarness.h"
#include "bridge/BridgeClient.h"
#include "model/Codec.h"
#include "store/StoreTexts.h"

namespace tessary::store::testing {
namespace {

namespace fs = std::filesystem;

const std::string restarting(texts::engineRestarting);

class StoreOnBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        repo = folder.path() / "repo";
        fs::create_directories(repo);
    }

    void TearDown() override {
        if (store) {
            store->stop();
        }
        store.reset();
        // Let the stopped engine's exit be reaped before the next test.
        while (g_main_context_iteration(nullptr, false)) {
        }
    }

    void makeStore(const std::string& engine) {
        auto launch = bridge::BridgeLaunchContext::fromProcess();
        setVariable(launch.environment, "TESSARY_HOME", (folder.path() / "home").string());
        setVariable(launch.environment, "TESSARY_TELEMETRY_DISABLED", "1");
        auto made = std::make_unique<bridge::BridgeClient>(scheduler, engine, std::move(launch));
        client = made.get();
        store = std::make_unique<AppStore>(AppStoreContext{
            .scheduler = scheduler,
            .desktop = desktop,
            .folderChooser = chooser,
            .remember = RememberRepository::no,
            .bridge = std::move(made),
            .handoffHost = {folder.path().string(), folder.path().string(), std::nullopt}});
    }

    // Connects to the repository and waits for the first snapshot.
    void connect() {
        store->connect(repo.string());
        ASSERT_TRUE(store->isConnected()) << store->error().value_or("");
        ASSERT_TRUE(pumpUntil([&] { return !store->isLoading(); }));
        ASSERT_TRUE(store->snapshot()) << store->error().value_or("no error");
    }

    // Asks for a snapshot now and waits until the refresh has ended.
    void refreshNow() {
        bool done = false;
        store->refresh([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }

    // Engine I/O and the store's due tasks, until `done` holds. The deadline
    // only keeps a broken test from hanging.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::minutes(2)) {
        return turnUntil(done, deadline, [&] { scheduler.runPending(); });
    }

    // Engine I/O alone: the store's posted tasks wait.
    bool inputUntil(const std::function<bool()>& done) {
        return turnUntil(done, std::chrono::minutes(2), [] {});
    }

    core::VirtualScheduler scheduler;
    platform::FakeDesktopServices desktop;
    platform::FakeFolderChooser chooser;
    TemporaryFolder folder;
    fs::path repo;
    bridge::BridgeClient* client = nullptr;
    std::unique_ptr<AppStore> store;

  private:
    static bool turnUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                          const std::function<void()>& alsoRun) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            while (g_main_context_iteration(nullptr, false)) {
            }
            alsoRun();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

void writeWorkspace(const fs::path& repo, const std::string& snapshot) {
    fs::create_directories(repo / ".tessary");
    std::ofstream(repo / ".tessary" / "workspace.json") << R"({"snapshot":)" << snapshot << "}";
}

// An engine whose snapshot the app cannot read must keep saying so: a later
// poll may not be answered "unchanged" for the refused snapshot and so clear
// the error while the old snapshot stays on screen.
TEST_F(StoreOnBridgeTest, ARefusedSnapshotKeepsItsErrorUntilASupportedOneArrives) {
    writeWorkspace(repo, R"({"notes":["first"]})");
    makeStore(TESSARY_ENGINE_PATH);
    connect();
    ASSERT_EQ(store->snapshot()->notes, std::vector<std::string>{"first"});

    writeWorkspace(repo, R"({"notes":["second"],"version":2})");
    for (int poll = 0; poll < 3; ++poll) {
        refreshNow();
        EXPECT_EQ(store->error(), std::string(texts::unsupportedProtocol)) << poll;
        EXPECT_EQ(store->errorSource(), ErrorSource::read) << poll;
        EXPECT_EQ(store->snapshot()->notes, std::vector<std::string>{"first"}) << poll;
    }

    writeWorkspace(repo, R"({"notes":["third"]})");
    refreshNow();
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->snapshot()->notes, std::vector<std::string>{"third"});
}

// Free-form members come through as deep as the app reads a reply at all:
// the engine serves them from its workspace file and the store holds them.
TEST_F(StoreOnBridgeTest, AFreeFormMemberAsDeepAsARepliesMayBeArrivesWhole) {
    const std::size_t levels = model::maxNestingDepth - 2;
    writeWorkspace(repo,
                   R"({"board":)" + std::string(levels, '[') + std::string(levels, ']') + "}");
    makeStore(TESSARY_ENGINE_PATH);
    connect();
    EXPECT_FALSE(store->error()) << store->error().value_or("");
    ASSERT_TRUE(store->snapshot()->board);
    const boost::json::value* inner = &store->snapshot()->board->json();
    std::size_t depth = 1;
    for (; inner->is_array() && !inner->as_array().empty(); ++depth)
        inner = &inner->as_array().front();
    EXPECT_EQ(depth, levels);
}

// What the scriptable engine answers a snapshot request with.
std::string snapshotReplyLine(const fs::path& repo) {
    auto reply = snapshotReply(makeSnapshot(repo.string()), "t1");
    reply.id = "{id}";
    auto line = model::encodeRecord(reply);
    EXPECT_TRUE(line);
    return line ? *line : std::string();
}

// Requests that fail because the engine was lost belong to the connection:
// "Starting it again…" stays until the restart, and the restart leaves no
// error behind. An engine run answers the first snapshot request, then
// leaves every request waiting until the test kills it.
TEST_F(StoreOnBridgeTest, RequestsCutOffByALostEngineLeaveNoErrorAfterTheRestart) {
    const struct {
        const char* name;
        std::function<void(AppStore&)> ask;
        // Whether the store's task that sends the request runs before the
        // engine is lost, or is still queued when the loss is noticed.
        bool sentBeforeTheLoss;
    } cases[] = {
        {"an action", [](AppStore& s) { s.requestAction(makeAction("deploy"), std::nullopt); },
         true},
        {"a project request", [](AppStore& s) { s.openProject("/work/elsewhere"); }, true},
        {"a project request still queued", [](AppStore& s) { s.openProject("/work/elsewhere"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pidFile = folder.path() / "pid";
        fs::remove(pidFile);
        {
            std::ofstream script(repo / "engine-script");
            script << "pidfile " << pidFile.string() << "\nread\nreply " << snapshotReplyLine(repo)
                   << "\nhang\n";
        }
        makeStore(TESSARY_TEST_ENGINE);
        connect();
        ASSERT_TRUE(pumpUntil([&] { return fs::exists(pidFile); }));

        c.ask(*store);
        if (c.sentBeforeTheLoss) {
            scheduler.runPending();
            ASSERT_EQ(client->pendingCount(), 1u);
        }
        ASSERT_TRUE(store->isBusy());

        std::ifstream pid(pidFile);
        int engine = 0;
        pid >> engine;
        fs::remove(pidFile);
        ASSERT_EQ(kill(engine, SIGKILL), 0);
        ASSERT_TRUE(inputUntil([&] { return !store->isConnected(); }));
        scheduler.runPending();
        EXPECT_EQ(store->error(), restarting);
        EXPECT_EQ(store->errorSource(), ErrorSource::connection);
        EXPECT_FALSE(store->isBusy());

        // The restart, after a second: a new engine run answers the first
        // poll, and nothing of the lost one is left on screen.
        scheduler.advance(std::chrono::seconds(1));
        ASSERT_TRUE(store->isConnected());
        ASSERT_TRUE(pumpUntil([&] { return client->pendingCount() == 0; }));
        EXPECT_EQ(store->error(), std::nullopt) << store->error().value_or("");
        EXPECT_FALSE(store->isBusy());
        EXPECT_EQ(store->snapshot()->repo.root, repo.string());

        store->stop();
        store.reset();
    }
}

// A folder whose path is not UTF-8 cannot be named to the engine, in its
// replies or in the page's document, all of which are JSON text. Asking for
// one fails at once with words that say why, instead of holding the store
// busy until the request times out, and leaves the folder at work in place.
TEST_F(StoreOnBridgeTest, AFolderPathThatIsNotUTF8FailsAtOnce) {
    const fs::path latin1 = folder.path() / "caf\xe9";
    fs::create_directories(latin1);
    makeStore(TESSARY_ENGINE_PATH);
    connect();

    store->openProject(latin1.string());
    ASSERT_TRUE(store->isBusy());
    ASSERT_TRUE(pumpUntil([&] { return !store->isBusy(); }, std::chrono::seconds(5)))
        << "still waiting for the engine";
    EXPECT_EQ(store->error(),
              "Tessary could not send this request: the folder's path is not valid UTF-8. "
              "Rename the folder or choose another one.");
    EXPECT_EQ(store->errorSource(), ErrorSource::action);
    EXPECT_EQ(scheduler.armedTimers(), 1u) << "only the next poll is waiting";

    store->setError(std::nullopt);
    store->connect(latin1.string());
    EXPECT_EQ(store->error(), std::string(texts::folderNotUTF8));
    EXPECT_EQ(store->errorSource(), ErrorSource::action);

    // The engine is unharmed and the folder in view stays.
    EXPECT_TRUE(store->isConnected());
    EXPECT_EQ(store->repository(), repo.string());
    EXPECT_EQ(store->snapshot()->repo.root, repo.string());
    refreshNow();
    EXPECT_EQ(store->snapshot()->repo.root, repo.string());
    EXPECT_EQ(store->error(), std::string(texts::folderNotUTF8)) << "not the refresh's to clear";
}

// A folder the engine cannot work in (gone, a file, a loop of links) is
// refused before the engine starts, with words that say what is wrong; no
// folder is then open, so the page offers to choose one instead of a
// Reconnect that could not help. The same holds when the folder goes away
// under a running engine and the restart finds it gone.
TEST_F(StoreOnBridgeTest, AFolderTheEngineCannotWorkInLeavesNoFolderOpenAndSaysWhy) {
    const fs::path file = folder.path() / "notes.txt";
    std::ofstream(file) << "text";
    const fs::path loop = folder.path() / "loop";
    fs::create_symlink(loop, loop);
    struct Case {
        fs::path given;
        std::string error;
    };
    const Case cases[] = {
        {folder.path() / "gone", (folder.path() / "gone").string() + " does not exist."},
        {file / "inside", (file / "inside").string() + " does not exist."},
        {file, file.string() + " is not a folder."},
        {loop, loop.string() + " cannot be read."},
    };
    makeStore(TESSARY_ENGINE_PATH);
    for (const auto& c : cases) {
        store->connect(c.given.string());
        EXPECT_EQ(store->error(), c.error + " Choose another folder.");
        EXPECT_EQ(store->errorSource(), ErrorSource::connection);
        EXPECT_FALSE(store->repository()) << c.given;
        EXPECT_FALSE(store->isConnected());
        EXPECT_FALSE(store->isLoading());
        EXPECT_EQ(scheduler.armedTimers(), 0u) << "nothing waits to retry";
    }

    // A folder removed while its engine runs: the restart finds it gone.
    const fs::path pidFile = folder.path() / "pid";
    std::ofstream(repo / "engine-script") << "pidfile " << pidFile.string() << "\nread\nreply "
                                          << snapshotReplyLine(repo) << "\nhang\n";
    makeStore(TESSARY_TEST_ENGINE);
    connect();
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(pidFile); }));
    int engine = 0;
    std::ifstream(pidFile) >> engine;
    fs::remove_all(repo);
    ASSERT_EQ(kill(engine, SIGKILL), 0);
    ASSERT_TRUE(inputUntil([&] { return !store->isConnected(); }));
    scheduler.runPending();
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(store->error(), repo.string() + " does not exist. Choose another folder.");
    EXPECT_FALSE(store->repository());
    EXPECT_FALSE(store->snapshot());
    EXPECT_EQ(scheduler.armedTimers(), 0u) << "no further restarts";
}

}  // namespace
}  // namespace tessary::store::testing
