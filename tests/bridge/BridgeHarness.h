#pragma once

// Runs a BridgeClient against the scriptable test engine in a temporary
// folder. Time-outs move on the virtual clock; pipe and exit notices arrive
// on the real default main context, which pumpUntil() iterates.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/BridgeClient.h"
#include "core/VirtualScheduler.h"

namespace tessary::bridge::testing {

using namespace std::chrono_literals;

struct Call {
    std::optional<DesktopBridging::Reply> reply;
    int completions = 0;

    [[nodiscard]] bool done() const { return completions > 0; }
    [[nodiscard]] std::string tag() const {
        return reply && *reply && (*reply)->tag ? *(*reply)->tag : std::string("<none>");
    }
    [[nodiscard]] std::optional<BridgeError> error() const {
        if (reply && !*reply) {
            return reply->error();
        }
        return std::nullopt;
    }
};

class BridgeHarness {
  public:
    BridgeHarness() {
        gchar* dir = g_dir_make_tmp("tessary-bridge-XXXXXX", nullptr);
        repo = dir;
        g_free(dir);
    }
    ~BridgeHarness() {
        bridge.reset();
        std::error_code ignored;
        std::filesystem::remove_all(repo, ignored);
    }

    [[nodiscard]] std::string path(const std::string& name) const { return repo + "/" + name; }

    void script(const std::vector<std::string>& lines, const std::string& folder = {}) const {
        std::ofstream out((folder.empty() ? repo : folder) + "/engine-script");
        for (const auto& line : lines) {
            out << line << "\n";
        }
    }

    void touch(const std::string& name) const { std::ofstream(path(name)) << ""; }

    [[nodiscard]] std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    [[nodiscard]] BridgeLaunchContext context() const {
        return {{"tessary-desktop"},
                path("bundle"),
                BridgeLaunchContext::fromProcess().environment,
                g_get_home_dir()};
    }

    BridgeClient& make(std::optional<std::string> engine = std::string(TESSARY_TEST_ENGINE),
                       std::optional<BridgeLaunchContext> launch = std::nullopt) {
        bridge = std::make_unique<BridgeClient>(scheduler, std::move(engine),
                                                launch ? *launch : context());
        bridge->setOnDisconnect([this](const std::string& text) { disconnects.push_back(text); });
        return *bridge;
    }

    // Makes the bridge and starts the engine in the repository.
    BridgeClient& run(const std::vector<std::string>& lines) {
        script(lines);
        make();
        auto started = bridge->start(repo);
        EXPECT_TRUE(started) << (started ? "" : started.error().description());
        return *bridge;
    }

    std::shared_ptr<Call> send(const std::string& method = "snapshot",
                               DesktopBridging::Fields fields = {}) {
        auto call = std::make_shared<Call>();
        bridge->request(method, std::move(fields), [call](DesktopBridging::Reply reply) {
            call->reply = std::move(reply);
            ++call->completions;
        });
        return call;
    }

    // Iterates the main context and runs posted tasks until `done` holds. The
    // deadline only keeps a broken test from hanging.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done() && std::chrono::steady_clock::now() < end) {
            turn();
        }
        return done();
    }

    // Lets I/O happen for a while, to show that something does not happen.
    void pumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            turn();
        }
    }

    std::string repo;
    core::VirtualScheduler scheduler;
    std::unique_ptr<BridgeClient> bridge;
    std::vector<std::string> disconnects;

  private:
    void turn() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        scheduler.runPending();
        std::this_thread::sleep_for(1ms);
    }
};

// True once the process is gone: reaped, not merely a zombie.
inline bool processGone(int pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

}  // namespace tessary::bridge::testing
