#include "integrations/EngineOneShot.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "bridge/EngineGroup.h"
#include "bridge/PipeReader.h"
#include "core/TimerHandle.h"

namespace tessary::integrations {

namespace {

// Unicode white space and line breaks, as the engine's output is trimmed.
bool isSpace(gunichar c) {
    return g_unichar_isspace(c) || c == 0x85;
}

// One run, alive from its start until it has answered: the strong reference
// it holds to itself is what keeps it, and answering lets it go. Everything
// that calls back into it later holds it weakly.
struct Run {
    GSubprocess* process = nullptr;
    std::unique_ptr<bridge::PipeReader> output;
    std::string bytes;
    bool exited = false;
    bool readToEnd = false;
    core::TimerHandle watchdog;
    EngineAnswer answer;
    std::shared_ptr<Run> self;

    ~Run() {
        // The reader goes before the process, which owns the descriptor.
        output.reset();
        if (process)
            g_object_unref(process);
    }
};

void finish(const std::shared_ptr<Run>& run, std::optional<std::string> result) {
    // Held here so that the run outlives this call even once it lets itself go.
    const auto keep = std::move(run->self);
    if (!keep)
        return;
    run->watchdog.cancel();
    run->output.reset();
    auto answer = std::move(run->answer);
    answer(std::move(result));
}

// The answer of an engine that has exited: its output when it ended with 0.
std::optional<std::string> answerOf(const Run& run) {
    if (!g_subprocess_get_successful(run.process))
        return std::nullopt;
    return engineOutputText(run.bytes);
}

void answerOnceDone(const std::shared_ptr<Run>& run) {
    if (run->exited && run->readToEnd)
        finish(run, answerOf(*run));
}

// The exit watch outlives an answered run: an engine the watchdog asked to
// stop still has its group ended once it has gone.
struct ExitWatch {
    std::weak_ptr<Run> run;
    pid_t group = 0;
};

// Once the engine has exited, what it left in its process group is ended
// too: such a child could otherwise hold the output open until the time
// limit, and would run on unattended after it.
void onExited(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<ExitWatch> watch(static_cast<ExitWatch*>(data));
    GError* error = nullptr;
    const bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
    if (error)
        g_error_free(error);
    if (!waited)
        return;
    bridge::killGroup(watch->group);
    const auto run = watch->run.lock();
    if (!run)
        return;
    run->exited = true;
    answerOnceDone(run);
}

// At the time limit the output is given up on in every case: a child of the
// engine may still hold the pipe open. An engine that has exited by then
// answered with its status and what it wrote before it went; one that still
// runs is asked to stop and gives no answer, and its group is ended once it
// has gone.
void onTimeLimit(const std::shared_ptr<Run>& run) {
    // GLib forgets the process id once the process has exited, which may be
    // before its exit is reported here.
    if (run->exited || !g_subprocess_get_identifier(run->process)) {
        if (run->output)
            run->output->drain();
        finish(run, answerOf(*run));
        return;
    }
    g_subprocess_send_signal(run->process, SIGTERM);
    finish(run, std::nullopt);
}

}  // namespace

std::optional<std::string> engineOutputText(std::string_view output) {
    // GLib refuses NUL inside text it validates; UTF-8 allows it, so each
    // stretch between NULs is checked on its own.
    for (std::size_t from = 0; from <= output.size();) {
        const auto nul = std::min(output.find('\0', from), output.size());
        if (!g_utf8_validate_len(output.data() + from, nul - from, nullptr))
            return std::nullopt;
        from = nul + 1;
    }
    const char* begin = output.data();
    const char* stop = output.data() + output.size();
    while (begin < stop && isSpace(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (stop > begin) {
        const char* last = g_utf8_find_prev_char(begin, stop);
        if (!last || !isSpace(g_utf8_get_char(last)))
            break;
        stop = last;
    }
    return std::string(begin, stop);
}

void runEngineOnce(core::Scheduler& scheduler, const std::filesystem::path& engine,
                   const std::vector<std::string>& arguments, EngineAnswer answer) {
    auto run = std::make_shared<Run>();
    run->answer = std::move(answer);
    run->self = run;

    std::vector<const char*> argv{engine.c_str()};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    // Standard input is the null device unless asked otherwise.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "TESSARY_SURFACE", "mac", TRUE);
    // The engine leads a process group of its own, so that what it starts
    // ends with it (see bridge/EngineGroup.h).
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { bridge::leadOwnProcessGroup(); }, nullptr, nullptr);
    run->process = g_subprocess_launcher_spawnv(launcher, argv.data(), nullptr);
    g_object_unref(launcher);

    if (!run->process) {
        scheduler.post([run] { finish(run, std::nullopt); });
        return;
    }
    // GLib forgets the id of an engine it has reaped already, and its group's
    // number may then be taken again, so such a group is not ended. The id is
    // read at once: an engine that answers at once may be reaped by GLib's
    // worker thread while this thread is still setting up its reader.
    const pid_t group = bridge::processIdOf(run->process).value_or(0);

    const std::weak_ptr<Run> weak = run;
    GMainContext* context = g_main_context_get_thread_default();
    run->output = std::make_unique<bridge::PipeReader>(
        g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(run->process))),
        context,
        [weak](std::string_view chunk) {
            if (const auto run = weak.lock())
                run->bytes.append(chunk);
        },
        [weak] {
            if (const auto run = weak.lock()) {
                run->readToEnd = true;
                answerOnceDone(run);
            }
        });
    g_subprocess_wait_async(run->process, nullptr, onExited, new ExitWatch{run, group});
    run->watchdog = scheduler.schedule(engineOneShotLimit, [weak] {
        if (const auto run = weak.lock())
            onTimeLimit(run);
    });
}

}  // namespace tessary::integrations
