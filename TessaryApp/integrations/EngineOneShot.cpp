#include "integrations/EngineOneShot.h"

#include <gio/gio.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "core/TimerHandle.h"

namespace tessary::integrations {

namespace {

// Unicode white space and line breaks, as the engine's output is trimmed.
bool isSpace(gunichar c) {
    return g_unichar_isspace(c) || c == 0x85;
}

struct Run {
    GSubprocess* process = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    core::TimerHandle watchdog;
    EngineAnswer answer;

    ~Run() {
        if (process)
            g_object_unref(process);
        g_object_unref(cancellable);
    }
};

void finish(const std::shared_ptr<Run>& run, std::optional<std::string> result) {
    run->watchdog.cancel();
    auto answer = std::move(run->answer);
    answer(std::move(result));
}

void onCommunicated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Run>> box(static_cast<std::shared_ptr<Run>*>(data));
    const auto& run = *box;
    GBytes* output = nullptr;
    GError* error = nullptr;
    const bool read =
        g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &output, nullptr, &error);
    if (error)
        g_error_free(error);
    std::optional<std::string> text;
    // A run the watchdog ended may still look successful if the engine caught
    // the signal and exited with 0; it was cancelled, so it counts as no answer.
    if (read && !g_cancellable_is_cancelled(run->cancellable) &&
        g_subprocess_get_successful(run->process)) {
        gsize size = 0;
        const auto* bytes =
            output ? static_cast<const char*>(g_bytes_get_data(output, &size)) : nullptr;
        text = engineOutputText(bytes ? std::string_view(bytes, size) : std::string_view());
    }
    if (output)
        g_bytes_unref(output);
    finish(run, std::move(text));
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

    std::vector<const char*> argv{engine.c_str()};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    // Standard input is the null device unless asked otherwise.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "TESSARY_SURFACE", "mac", TRUE);
    run->process = g_subprocess_launcher_spawnv(launcher, argv.data(), nullptr);
    g_object_unref(launcher);

    if (!run->process) {
        scheduler.post([run] { finish(run, std::nullopt); });
        return;
    }

    // The polite request to stop; the output is then given up on at once, as
    // a child of the engine may keep the pipe open after the engine is gone.
    run->watchdog = scheduler.schedule(engineOneShotLimit, [weak = std::weak_ptr<Run>(run)] {
        const auto run = weak.lock();
        // GLib forgets the process id once the process has exited.
        if (!run || !g_subprocess_get_identifier(run->process))
            return;
        g_subprocess_send_signal(run->process, SIGTERM);
        g_cancellable_cancel(run->cancellable);
    });
    g_subprocess_communicate_async(run->process, nullptr, run->cancellable, onCommunicated,
                                   new std::shared_ptr<Run>(run));
}

}  // namespace tessary::integrations
