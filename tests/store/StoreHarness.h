/*
 * Runs an AppStore on a virtual clock with a hand-driven FakeBridge, in-memory defaults and fake
 * desktop and folder-chooser seams, so a test decides when posted tasks, timers and engine replies
 * happen. The make* builders fill items, actions and snapshots with fixed text derived from their
 * ids, and the reply builders wrap them into successful responses that all carry the id "reply".
 * StoreTest::makeStore has to run before anything touches `store` or `bridge`; connectWith does
 * that when needed, then connects, lets the first snapshot request go out, answers it and runs
 * what the answer posted. Each built store gets a fresh TemporaryFolder as its Tessary home,
 * removed when the fixture is torn down or the next store is made.
 */
#pragma once

// A store on a virtual clock with a hand-driven bridge, in-memory defaults
// and fake desktop seams, plus small builders for snapshots and replies.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeBridge.h"
#include "core/VirtualScheduler.h"
#include "platform/FakeDesktopServices.h"
#include "platform/FakeFolderChooser.h"
#include "platform/MemoryDefaults.h"
#include "store/AppStore.h"

namespace tessary::store::testing {

using namespace std::chrono_literals;
using model::DesktopAction;
using model::DesktopItem;
using model::DesktopResponse;
using model::DesktopResult;
using model::DesktopSnapshot;

// The title and the insight are derived from the id: makeItem("h1") has the title "Title of h1"
// and an insight whose itemId is "h1".
inline DesktopItem makeItem(std::string id, std::string kind = "task",
                            std::string status = "Running") {
    DesktopItem item;
    item.id = std::move(id);
    item.kind = std::move(kind);
    item.status = std::move(status);
    item.title = "Title of " + item.id;
    item.insight.itemId = item.id;
    return item;
}

// makeGeneral("ada") yields id "general:ada" with kind "general"; the lifecycle tests treat a
// snapshot holding one as a complete workspace.
inline DesktopItem makeGeneral(const std::string& name) {
    return makeItem("general:" + name, "general");
}

// makeAction("deploy") is labelled "Label of deploy" and has kind "run".
inline DesktopAction makeAction(std::string id) {
    DesktopAction action;
    action.id = std::move(id);
    action.label = "Label of " + action.id;
    action.kind = "run";
    return action;
}

// A complete workspace (it has a general) in `root`.
inline DesktopSnapshot makeSnapshot(const std::string& root, const std::string& name = "repo") {
    DesktopSnapshot snapshot;
    snapshot.readAt = "2024-05-01T10:00:00Z";
    snapshot.repo.root = root;
    snapshot.repo.name = name;
    // This general is what makes the workspace complete; tests that want the setup shown replace
    // or clear `agents`.
    snapshot.agents.push_back(makeGeneral("ada"));
    return snapshot;
}

// Without a tag, a reply like this makes the store drop its held tag, so its next poll sends no
// "known" field.
inline DesktopResponse snapshotReply(DesktopSnapshot snapshot,
                                     std::optional<std::string> tag = std::nullopt) {
    DesktopResponse reply;
    reply.id = "reply";
    reply.ok = true;
    reply.snapshot = std::move(snapshot);
    reply.tag = std::move(tag);
    return reply;
}

// The answer to a poll that named a tag: ok with `unchanged` set and no snapshot at all.
inline DesktopResponse unchangedReply() {
    DesktopResponse reply;
    reply.id = "reply";
    reply.ok = true;
    reply.unchanged = true;
    return reply;
}

// The answer to an action: a result, and optionally a snapshot to apply along with it.
inline DesktopResponse resultReply(DesktopResult result,
                                   std::optional<DesktopSnapshot> snapshot = std::nullopt) {
    DesktopResponse reply;
    reply.id = "reply";
    reply.ok = true;
    reply.result = std::move(result);
    reply.snapshot = std::move(snapshot);
    return reply;
}

inline DesktopResult makeResult(std::string message,
                                std::optional<std::string> jobId = std::nullopt,
                                std::optional<std::string> url = std::nullopt) {
    DesktopResult result;
    result.message = std::move(message);
    result.jobId = std::move(jobId);
    result.url = std::move(url);
    return result;
}

// A failed reply with the given text, which the fake bridge can complete a request with like any
// other reply.
inline bridge::DesktopBridging::Reply failed(std::string text) {
    return Failure{bridge::BridgeError::failed(std::move(text))};
}

// Sets NAME=value in a list of "NAME=value" entries.
inline void setVariable(std::vector<std::string>& environment, const std::string& name,
                        const std::string& value) {
    // Compares the first name.size() + 1 characters with "NAME=", so setting TESSARY_HOME keeps an
    // entry such as "TESSARY_HOME_X=1", whose first 13 characters are "TESSARY_HOME_".
    std::erase_if(environment, [&](const std::string& entry) {
        return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    // Appended after the removal, so exactly one entry for the name is left.
    environment.push_back(name + "=" + value);
}

// A private folder that goes away with the test.
class TemporaryFolder {
  public:
    // mkdtemp replaces the XXXXXX in the writable string buffer and creates the folder; a failure
    // throws, so no test runs without its folder.
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessary-store-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted because two copies would both remove the same folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class StoreTest : public ::testing::Test {
  protected:
    // withDefaults = false hands the store no defaults at all (a null pointer), unlike an empty
    // MemoryDefaults.
    struct Options {
        RememberRepository remember = RememberRepository::yes;
        std::vector<std::string> arguments = {"tessary-desktop"};
        std::optional<std::string> displayName = std::nullopt;
        bool withDefaults = true;
    };

    // Builds the store; the defaults may be filled before.
    void makeStore(Options options) {
        // The store owns the FakeBridge; `bridge` is a borrowed pointer that is valid only while
        // this store lives.
        auto fake = std::make_unique<FakeBridge>(scheduler);
        bridge = fake.get();
        // Emplacing destroys the earlier TemporaryFolder, removing its folder, before a new one is
        // made.
        home.emplace();
        AppStoreContext context{
            .scheduler = scheduler,
            .desktop = desktop,
            .folderChooser = chooser,
            .defaults = options.withDefaults ? &defaults : nullptr,
            .remember = options.remember,
            .bridge = std::move(fake),
            .arguments = options.arguments,
            .environment = {{"TESSARY_HOME", (home->path() / "home").string()}},
            .bundleDisplayName = options.displayName,
            .handoffHost = {home->path().string(), home->path().string(),
                            std::string("/usr/bin:/bin")},
            .wallClock = [] {
                // A fixed wall clock, so whatever the store derives from the time is the same on
                // every run.
                return std::chrono::system_clock::time_point(std::chrono::seconds(1714557600));
            }};
        store = std::make_unique<AppStore>(std::move(context));
        // Counts each willChange signal, so tests can check how many changes a step announced.
        store->willChange.connect([this] { ++changes; });
    }
    void makeStore() { makeStore(Options{}); }

    // A store connected to /work/repo whose first snapshot has arrived.
    void connectWith(DesktopSnapshot snapshot, std::optional<std::string> tag = "t1") {
        // The first refresh is a posted task: the first runPending sends the snapshot request,
        // completeLatest answers it, and the second runPending runs what the answer posted. The
        // tag "t1" becomes the one later polls send as "known".
        if (!store) {
            makeStore();
        }
        store->connect(snapshot.repo.root);
        scheduler.runPending();
        bridge->completeLatest("snapshot", snapshotReply(std::move(snapshot), std::move(tag)));
        scheduler.runPending();
    }
    void connectWith() { connectWith(makeSnapshot("/work/repo")); }

    // Runs posted tasks and timers that are due.
    void settle() { scheduler.runPending(); }

    // Members are destroyed in reverse order, so `store` goes first and the scheduler, seams and
    // defaults it refers to outlive it.
    core::VirtualScheduler scheduler;
    platform::FakeDesktopServices desktop;
    platform::FakeFolderChooser chooser;
    platform::MemoryDefaults defaults;
    std::optional<TemporaryFolder> home;
    FakeBridge* bridge = nullptr;
    std::unique_ptr<AppStore> store;
    int changes = 0;
};

}  // namespace tessary::store::testing
