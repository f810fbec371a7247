// Decoding and re-encoding a large snapshot reply, and the parts that make
// up decoding, so that the figures show where the time goes.

#include <benchmark/benchmark.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include "LargeSnapshot.h"
#include "model/Codec.h"

namespace tessary::model::bench {
namespace {

const std::string& line() {
    static const std::string text = largeReplyLine();
    return text;
}

const DesktopResponse& reply() {
    static const DesktopResponse decoded = decodeResponseLine(line()).value();
    return decoded;
}

void BM_DecodeResponseLine(benchmark::State& state) {
    for (auto _ : state) {
        auto decoded = decodeResponseLine(line());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line().size()));
    state.counters["line_bytes"] = static_cast<double>(line().size());
}
BENCHMARK(BM_DecodeResponseLine)->Unit(benchmark::kMillisecond);

// Only the JSON parse into a tree, as decodeResponseLine does it.
void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        boost::json::monotonic_resource resource;
        auto value = boost::json::parse(line(), &resource);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line().size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// Only building the records from an already parsed tree.
void BM_RecordsFromTree(benchmark::State& state) {
    boost::json::monotonic_resource resource;
    const auto value = boost::json::parse(line(), &resource);
    for (auto _ : state) {
        auto decoded = decodeRecord<DesktopResponse>(value, "");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line().size()));
}
BENCHMARK(BM_RecordsFromTree)->Unit(benchmark::kMillisecond);

void encode(benchmark::State& state, KeyOrder order) {
    std::size_t written = 0;
    for (auto _ : state) {
        auto text = encodeRecord(reply(), order);
        written = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
void BM_EncodeDeclared(benchmark::State& state) {
    encode(state, KeyOrder::declared);
}
void BM_EncodeSorted(benchmark::State& state) {
    encode(state, KeyOrder::sorted);
}
BENCHMARK(BM_EncodeDeclared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSorted)->Unit(benchmark::kMillisecond);

void BM_RecordToJSONSorted(benchmark::State& state) {
    for (auto _ : state) {
        auto value = recordToJSON(reply(), KeyOrder::sorted);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line().size()));
}
BENCHMARK(BM_RecordToJSONSorted)->Unit(benchmark::kMillisecond);

// A small reply whose free-form `board` nests objects `depth` levels deep,
// up to as deep as a reply may hold it: decoding it, and comparing two equal
// copies, which is where a cost growing with the square of the depth would
// show.
std::string deepObjectsLine(std::size_t depth) {
    std::string line =
        R"({"id":"r","ok":true,"snapshot":{"version":1,"readAt":"2024-05-01T10:00:00Z",)"
        R"("repo":{"root":"/r","name":"r"},"humans":[],"agents":[],"patterns":[],)"
        R"("connectors":[],"actions":[],"notes":[],"wakes":[],"board":)";
    for (std::size_t level = 0; level < depth; ++level)
        line += R"({"a":)";
    line += "1" + std::string(depth, '}') + "}}";
    return line;
}

void BM_DecodeDeepFreeForm(benchmark::State& state) {
    const std::string line = deepObjectsLine(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto decoded = decodeResponseLine(line);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeDeepFreeForm)
    ->Arg(64)
    ->Arg(256)
    ->Arg(maxNestingDepth - 4)
    ->Unit(benchmark::kMillisecond);

void BM_CompareDeepFreeForm(benchmark::State& state) {
    const auto first =
        decodeResponseLine(deepObjectsLine(static_cast<std::size_t>(state.range(0)))).value();
    const auto second = first;
    for (auto _ : state) {
        const bool same = *first.snapshot->board == *second.snapshot->board;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_CompareDeepFreeForm)
    ->Arg(64)
    ->Arg(256)
    ->Arg(maxNestingDepth - 4)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessary::model::bench

BENCHMARK_MAIN();
