// The work a refresh of the web workspace does on the main thread: building
// and encoding the state document for a busy workspace, comparing it with the
// last one offered, and the checks run on each message from the page.

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include "LargeSnapshot.h"
#include "web/PageMessageGate.h"
#include "web/WebStateDelivery.h"
#include "web/WebWorkspaceState.h"

namespace tessary::web {
namespace {

const model::DesktopSnapshot& largeSnapshot() {
    static const model::DesktopSnapshot snapshot = *model::bench::largeReply().snapshot;
    return snapshot;
}

WebWorkspaceState busyState() {
    WebWorkspaceState state;
    state.snapshot = largeSnapshot();
    state.repository = state.snapshot->repo.root;
    state.workspaceSizes = {{"binary", 0.4}, {"human", 0.6}};
    state.isConnected = true;
    return state;
}

// Encoding alone, the state already built.
void BM_StateDocumentEncode(benchmark::State& state) {
    const WebWorkspaceState workspace = busyState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto document = workspace.jsonData();
        bytes = document->size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateDocumentEncode)->Unit(benchmark::kMillisecond);

// What each refresh does: copy the store's values into the record, encode.
void BM_StateDocumentBuildAndEncode(benchmark::State& state) {
    for (auto _ : state) {
        auto document = busyState().jsonData();
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_StateDocumentBuildAndEncode)->Unit(benchmark::kMillisecond);

// A refresh after a click: the snapshot is the one already encoded, so only
// the members around it are built and written (as WorkspaceDocument does).
void BM_StateDocumentAroundEncodedSnapshot(benchmark::State& state) {
    WebWorkspaceState workspace = busyState();
    const auto snapshotText = WebWorkspaceState::encodeSnapshot(*workspace.snapshot).value();
    workspace.snapshot.reset();
    for (auto _ : state) {
        workspace.selectedID =
            workspace.selectedID ? std::nullopt : std::optional<std::string>("x");
        auto document = workspace.jsonData(snapshotText);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_StateDocumentAroundEncodedSnapshot)->Unit(benchmark::kMillisecond);

// A refresh that changed nothing: the new bytes equal the last offered.
void BM_OfferUnchangedDocument(benchmark::State& state) {
    const std::string document = busyState().jsonData().value();
    WebStateDelivery delivery;
    (void)delivery.offer(document);
    for (auto _ : state) {
        const bool send = delivery.offer(document);
        benchmark::DoNotOptimize(send);
    }
}
BENCHMARK(BM_OfferUnchangedDocument)->Unit(benchmark::kMicrosecond);

// One message through the gate: two own-document tests and the parse.
void BM_AdmitMessage(benchmark::State& state) {
    // The page's address as the app serves it.
    const std::string index = "tessary-app://workspace/index.html";
    const PageMessage message{
        "tessary",
        true,
        true,
        index,
        index,
        boost::json::parse(R"({"type":"action","id":"general:ada:wake","text":"Ship it"})")};
    for (auto _ : state) {
        auto intent = admitMessage(message, index);
        benchmark::DoNotOptimize(intent);
    }
}
BENCHMARK(BM_AdmitMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessary::web

BENCHMARK_MAIN();
