#pragma once

// The real updater against the loopback HTTPS server: an installed bundle of
// version 1.0 (build 100) in a folder of its own, a release 2.0 (build 200)
// served as an archive, and a feed signed with the test key. The windows are
// the fake ones; the test answers them.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "LoopbackServer.h"
#include "TestFolder.h"
#include "UpdateFixtures.h"
#include "core/GLibScheduler.h"
#include "platform/MemoryDefaults.h"
#include "updates/FakeUpdateWindows.h"
#include "updates/StandardUserDriver.h"
#include "updates/Updater.h"

namespace tessary::updates::testing {

// A client that trusts the test server's certificate and nothing else.
inline std::unique_ptr<HttpsClient> trustingClient(const std::string& certificate) {
    auto anchors = TrustAnchors::onlyFromFile(certificate);
    EXPECT_TRUE(anchors) << (anchors ? "" : anchors.error());
    return std::make_unique<HttpsClient>(anchors ? *anchors : TrustAnchors::system(),
                                         "Tessary tests", std::chrono::seconds(20));
}

// Runs the main context until the condition holds or the time is up.
inline bool runUntil(const std::function<bool()>& condition,
                     std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Wakes at least every 50 ms to look at the condition again.
        GSource* tick = g_timeout_source_new(50);
        g_source_set_callback(
            tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

class UpdateScene {
  public:
    UpdateScene() : server(folder.path()), client(trustingClient(server.certificatePath())) {
        writeBundle(bundle, "100", "1.0", "exit 0",
                    {{"TessaryUpdateFeedURL", server.url("/feed.json")},
                     {"TessaryUpdatePublicKey", testPublicKeyText()}});
        writeBundle(release, "200", "2.0");
        writeArchive(archivePath, itemsOf(release, "Tessary"));
        archive = readFile(archivePath);
        serveArchive(archive);
        publish(feedOffering(200, "2.0", server.url(archiveRoute), archive, now - 60));
    }

    void serveArchive(const std::string& bytes) { server.serve(archiveRoute, {200, bytes}); }

    void publish(const Feed& feed, const std::optional<SecretKey>& key = testSecretKey()) {
        feedText = feedJSON(feed);
        server.serve("/feed.json", {200, feedText});
        if (key)
            server.serve("/feed.json.sig", {200, signatureText(sign(feedText, *key))});
        else
            server.remove("/feed.json.sig");
    }

    UpdaterEnvironment environment() {
        UpdaterEnvironment made{timers ? *timers : scheduler, defaults, *client};
        made.wallClock = wallClock ? wallClock : [this] { return now; };
        made.limits = limits;
        made.arguments = {"--repo", "/work/repo"};
        made.relaunch = [this](RelaunchPlan plan) { plans.push_back(std::move(plan)); };
        return made;
    }

    Updater& makeUpdater(StandardUserDriverDelegate* delegate = nullptr) {
        host = HostBundle::load(bundle);
        driver = std::make_unique<StandardUserDriver>(host, delegate, windows);
        updater = std::make_unique<Updater>(host, host, *driver, environment());
        const auto started = updater->start();
        EXPECT_TRUE(started) << (started ? "" : started.error());
        return *updater;
    }

    bool showing(FakeUpdateWindows::Shown shown) {
        return runUntil([&] { return windows.shown == shown; });
    }

    static constexpr const char* archiveRoute = "/tessary-2.0-linux-amd64.tar.xz";

    tessary::testing::TestFolder folder;
    std::filesystem::path root{folder.path()};
    std::filesystem::path bundle = root / "Apps" / "Tessary";
    std::filesystem::path release = root / "release" / "Tessary";
    std::filesystem::path archivePath = root / "tessary-2.0-linux-amd64.tar.xz";
    LoopbackServer server;
    std::unique_ptr<HttpsClient> client;
    std::string archive;
    std::string feedText;
    std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
    // The updater's wall clock, when the test moves it; `now` otherwise.
    std::function<std::int64_t()> wallClock;
    UpdaterLimits limits;
    platform::MemoryDefaults defaults;
    core::GLibScheduler scheduler;
    // A virtual clock for the updater's timers instead of GLib's.
    core::Scheduler* timers = nullptr;
    FakeUpdateWindows windows;
    HostBundle host;
    std::unique_ptr<StandardUserDriver> driver;
    std::unique_ptr<Updater> updater;
    std::vector<RelaunchPlan> plans;
};

}  // namespace tessary::updates::testing
