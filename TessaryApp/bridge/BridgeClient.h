#pragma once

// Runs the Tessary engine as a child process for one folder at a time and
// speaks JSON lines with it: requests on its standard input, replies matched
// by id on its standard output, a 60-second time-out per request, and a
// notice when the engine goes away by itself.
//
//     core::GLibScheduler scheduler;
//     bridge::BridgeClient bridge(scheduler);      // engine found from the app's own bundle
//     bridge.setOnDisconnect(...);
//     bridge.start(folder);
//     bridge.request("snapshot", {}, completion);
//
// All state lives on the main thread: create it, call it and destroy it there.
// Timers go through the Scheduler; the engine's pipes and exit are watched on
// the thread-default GLib main context of the thread that built the client,
// so that context must be iterated (it is, by the app's main loop).
//
// The engine must not outlive the app: it gets a parent-death signal, and a
// stopped engine is reaped by GLib's child watch, so none is left as a zombie.
// Nor must what it started: the engine leads a process group of its own, and
// once it has ended (by itself, or after it was asked to stop) what is left
// of that group is killed (see EngineGroup.h). Destroying the client stops
// the engine and waits for it to end, up to EngineEndings::grace; completions
// not yet run are dropped.
//
// The engine's standard output is its only way to answer, so its end is the
// engine's loss as much as an exit: the engine is asked to stop, and its
// exit is reported as any other.

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/BridgeLaunchContext.h"
#include "bridge/DesktopBridging.h"
#include "bridge/EngineGroup.h"
#include "bridge/LineFramer.h"
#include "bridge/PipeReader.h"
#include "bridge/PipeWriter.h"
#include "bridge/ReplyDecoder.h"
#include "core/Generation.h"
#include "core/Lifetime.h"
#include "core/Scheduler.h"

namespace tessary::bridge {

class BridgeClient final : public DesktopBridging {
  public:
    static constexpr std::chrono::seconds requestTimeout{60};
    // The most standard-output bytes held while waiting for a line feed.
    static constexpr std::size_t outputLimit = 16'777'215;
    // The most recent standard-error bytes kept.
    static constexpr std::size_t errorOutputLimit = 8'192;

    explicit BridgeClient(core::Scheduler& scheduler,
                          std::optional<std::string> executableOverride = std::nullopt,
                          BridgeLaunchContext launchContext = BridgeLaunchContext::fromProcess());
    ~BridgeClient() override;
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    [[nodiscard]] const DisconnectHandler& onDisconnect() const override { return onDisconnect_; }
    void setOnDisconnect(DisconnectHandler handler) override { onDisconnect_ = std::move(handler); }

    [[nodiscard]] Result<void, BridgeError> start(const std::string& repository) override;
    void request(const std::string& method, Fields fields, Completion completion) override;
    void stop() override;

    // The engine's most recent standard-error output, for diagnosis only.
    [[nodiscard]] const std::string& recentErrorOutput() const { return errorBuffer_; }
    // Requests written and not yet answered.
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }

  private:
    struct GObjectDeleter {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    template <class T>
    using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

    [[nodiscard]] bool isRunning() const;
    void watchExit(const core::Generation& run);
    static void onExited(GObject* source, GAsyncResult* result, gpointer data);
    void terminated(const core::Generation& run);
    void outputEnded(const core::Generation& run);

    void receive(std::string_view chunk);
    void receiveErrors(std::string_view chunk);
    void handleLine(ReplyDecoder::Decoded decoded);
    void timeOut(const std::string& id);
    void writeFailed(const std::string& id, const std::string& error);

    void failPending(const BridgeError& error);
    void complete(Completion completion, Reply reply);
    void closeStreams();

    core::Scheduler& scheduler_;
    GMainContext* ioContext_;

    GObjectPtr<GSubprocess> process_;
    // The engine's process group, until what is left of it has been ended.
    pid_t group_ = 0;
    // The grace of an engine asked to stop while its run is still current.
    core::TimerHandle stopGrace_;
    std::unique_ptr<PipeWriter> input_;
    std::unique_ptr<PipeReader> output_;
    std::unique_ptr<PipeReader> errors_;
    LineFramer buffer_;
    std::string errorBuffer_;
    std::map<std::string, Completion> pending_;
    std::map<std::string, core::TimerHandle> timers_;
    core::Generation generation_;
    GObjectPtr<GCancellable> exitWatch_;
    std::optional<std::string> executableOverride_;
    BridgeLaunchContext launchContext_;
    DisconnectHandler onDisconnect_;
    EngineEndings endings_;
    // After everything its handler uses, so that it is destroyed first.
    ReplyDecoder decoder_;

    core::Lifetime lifetime_;
};

}  // namespace tessary::bridge
