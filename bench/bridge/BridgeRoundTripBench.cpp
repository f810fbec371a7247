// One request's round trip through a real engine pipe: the request line
// written, the engine's canned reply read, framed and decoded, and the
// waiting slot completed on the main loop.
//
//   envelope   {"id":...,"ok":true,"unchanged":true}, the common poll answer
//   small      the busy-workspace fixture, a realistic full snapshot
//   large      the same workspace with its items repeated to about 2 MB

#include <benchmark/benchmark.h>
#include <glib.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bridge/BridgeClient.h"
#include "core/GLibScheduler.h"

namespace {

namespace json = boost::json;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The fixture with its id replaced by the engine's placeholder, compact.
json::object fixtureReply() {
    json::object reply = json::parse(readFile(TESSARY_BENCH_FIXTURE)).as_object();
    reply["id"] = "{id}";
    return reply;
}

// Repeats the snapshot's items, with distinct ids, until the reply reaches
// `bytes`.
json::object enlarged(json::object reply, std::size_t bytes) {
    json::object& snapshot = reply["snapshot"].as_object();
    const json::array humans = snapshot["humans"].as_array();
    const json::array agents = snapshot["agents"].as_array();
    for (int copy = 1; json::serialize(reply).size() < bytes; ++copy) {
        for (const auto* source : {&humans, &agents}) {
            json::array& target = snapshot[source == &humans ? "humans" : "agents"].as_array();
            for (auto item : *source) {
                auto& object = item.as_object();
                object["id"] = std::string(object["id"].as_string()) + "-" + std::to_string(copy);
                target.push_back(std::move(item));
            }
        }
    }
    return reply;
}

class RoundTrip {
  public:
    explicit RoundTrip(const std::string& replyText) {
        gchar* dir = g_dir_make_tmp("tessary-bench-XXXXXX", nullptr);
        folder_ = dir;
        g_free(dir);
        std::ofstream(folder_ + "/reply") << replyText;
        std::ofstream(folder_ + "/engine-script") << "servefile " << folder_ << "/reply\n";
        started_ = bool(bridge_.start(folder_));
    }
    ~RoundTrip() {
        bridge_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    [[nodiscard]] bool started() const { return started_; }

    // Sends one request and runs the main loop until it completes.
    bool once() {
        bool done = false;
        bool ok = false;
        bridge_.request("snapshot", {{"known", "snap-000184-a91f"}},
                        [&](tessary::bridge::DesktopBridging::Reply reply) {
                            done = true;
                            ok = bool(reply);
                        });
        while (!done) {
            g_main_context_iteration(nullptr, TRUE);
        }
        return ok;
    }

  private:
    tessary::core::GLibScheduler scheduler_;
    tessary::bridge::BridgeClient bridge_{scheduler_, std::string(TESSARY_BENCH_ENGINE)};
    std::string folder_;
    bool started_ = false;
};

void runRoundTrip(benchmark::State& state, const std::string& replyText) {
    RoundTrip trip(replyText);
    if (!trip.started() || !trip.once()) {
        state.SkipWithError("the engine did not answer");
        return;
    }
    for (auto _ : state) {
        if (!trip.once()) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * replyText.size()));
    state.counters["reply_bytes"] = static_cast<double>(replyText.size());
}

void BM_RoundTripEnvelope(benchmark::State& state) {
    runRoundTrip(state, R"({"id":"{id}","ok":true,"tag":"snap-000184-a91f","unchanged":true})");
}

void BM_RoundTripSmallSnapshot(benchmark::State& state) {
    runRoundTrip(state, json::serialize(fixtureReply()));
}

void BM_RoundTripLargeSnapshot(benchmark::State& state) {
    runRoundTrip(state, json::serialize(enlarged(fixtureReply(), 2'000'000)));
}

}  // namespace

BENCHMARK(BM_RoundTripEnvelope)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTripSmallSnapshot)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTripLargeSnapshot)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
