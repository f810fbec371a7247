#include "bridge/EngineGroup.h"

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "core/Log.h"

namespace tessary::bridge {

namespace {

// An exit watch may outlive the set that started it; it then finds it gone.
struct ExitWatch {
    std::weak_ptr<const void> alive;
    EngineEndings* endings;
    std::uint64_t key;
};

// GLib reaps the child from its worker thread and clears the identifier
// then, so this can be asked while the main loop no longer runs.
bool hasEnded(GSubprocess* process) {
    return g_subprocess_get_identifier(process) == nullptr;
}

}  // namespace

void leadOwnProcessGroup() {
    setpgid(0, 0);
}

void killGroup(pid_t leader) {
    // Group 0 would be the app's own, and 1 is init's.
    if (leader > 1 && ::killpg(leader, SIGKILL) == 0)
        log::debug("ended what was left of the engine's process group " + std::to_string(leader));
}

std::optional<pid_t> processIdOf(GSubprocess* process) {
    const char* identifier = process ? g_subprocess_get_identifier(process) : nullptr;
    if (!identifier)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(identifier));
}

EngineEndings::EngineEndings(core::Scheduler& scheduler, GMainContext* context)
    : scheduler_(scheduler), context_(g_main_context_ref(context)) {}

EngineEndings::~EngineEndings() {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (auto& [key, ending] : endings_) {
        while (!hasEnded(ending.process) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        killGroup(ending.group);
        g_cancellable_cancel(ending.wait);
        g_object_unref(ending.wait);
        g_object_unref(ending.process);
    }
    g_main_context_unref(context_);
}

void EngineEndings::end(GSubprocess* process, pid_t group) {
    const std::uint64_t key = nextKey_++;
    Ending& ending = endings_[key];
    ending.process = G_SUBPROCESS(g_object_ref(process));
    ending.group = group;
    ending.wait = g_cancellable_new();
    g_subprocess_send_signal(process, SIGTERM);
    ending.graceTimer = scheduler_.schedule(
        std::chrono::duration_cast<std::chrono::milliseconds>(grace), lifetime_.guard([this, key] {
            const auto found = endings_.find(key);
            if (found == endings_.end())
                return;
            log::warning("engine still ran " + std::to_string(grace.count()) +
                         " s after it was asked to stop; killing it and its process group");
            // The exit that follows finishes the ending.
            killGroup(found->second.group);
        }));
    // The wait completes on this thread's context, the one the bridge uses.
    g_main_context_push_thread_default(context_);
    g_subprocess_wait_async(process, ending.wait, onExited,
                            new ExitWatch{lifetime_.watch(), this, key});
    g_main_context_pop_thread_default(context_);
}

void EngineEndings::onExited(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<ExitWatch> watch(static_cast<ExitWatch*>(data));
    GError* error = nullptr;
    const bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
    if (error)
        g_error_free(error);
    if (!waited || watch->alive.expired())
        return;
    watch->endings->finish(watch->key);
}

void EngineEndings::finish(std::uint64_t key) {
    const auto found = endings_.find(key);
    if (found == endings_.end())
        return;
    Ending& ending = found->second;
    killGroup(ending.group);
    g_object_unref(ending.wait);
    g_object_unref(ending.process);
    endings_.erase(found);
}

}  // namespace tessary::bridge
