#pragma once

// The engine and what it starts, ended together.
//
// The engine runs as the leader of a process group of its own, so the
// processes it starts (agents, tools, shells) are found again by that group
// even once the engine is gone and they have been handed to init. The engine
// is asked to stop first, with SIGTERM, and may end its children its own way;
// once it has ended, what is left of its group is killed. An engine that
// wants a process to outlive it starts it in a session of its own, which
// leaves the group.
//
// A group is killed only right after its leader is seen to end: once the
// group has emptied, its number may be given to a new, unrelated group.

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "core/Lifetime.h"
#include "core/Scheduler.h"
#include "core/TimerHandle.h"

namespace tessary::bridge {

// Between fork and exec (async-signal-safe): makes the child the leader of a
// new process group, whose id is the child's own process id.
void leadOwnProcessGroup();

// Kills every process still in the group led by `leader`.
void killGroup(pid_t leader);

// The process id of a child GLib has not reaped yet, or nothing.
[[nodiscard]] std::optional<pid_t> processIdOf(GSubprocess* process);

// Engines asked to stop that have not ended yet. Each is sent SIGTERM; once
// it has ended, what is left of its group is killed. One that still runs
// after the grace is killed with its whole group. Destroying the set (the
// app's end) waits for those still ending, up to one grace in all, and then
// kills their groups, since nothing would end them afterwards.
class EngineEndings {
  public:
    static constexpr std::chrono::seconds grace{5};

    EngineEndings(core::Scheduler& scheduler, GMainContext* context);
    ~EngineEndings();
    EngineEndings(const EngineEndings&) = delete;
    EngineEndings& operator=(const EngineEndings&) = delete;

    // Ends the engine, a running child leading the group `group`.
    void end(GSubprocess* process, pid_t group);

    [[nodiscard]] std::size_t count() const { return endings_.size(); }

  private:
    struct Ending {
        GSubprocess* process = nullptr;
        pid_t group = 0;
        GCancellable* wait = nullptr;
        core::TimerHandle graceTimer;
    };
    static void onExited(GObject* source, GAsyncResult* result, gpointer data);
    void finish(std::uint64_t key);

    core::Scheduler& scheduler_;
    GMainContext* context_;
    std::map<std::uint64_t, Ending> endings_;
    std::uint64_t nextKey_ = 0;
    core::Lifetime lifetime_;
};

}  // namespace tessary::bridge
