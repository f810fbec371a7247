#include "bridge/BridgeClient.h"

#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "bridge/BridgeTexts.h"
#include "bridge/EngineLaunch.h"
#include "bridge/FolderCheck.h"
#include "bridge/RequestLine.h"
#include "core/Log.h"
#include "model/Codec.h"

namespace tessary::bridge {

namespace {

// Runs in the child between fork and exec. The death signal is tied to the
// thread that forked, which is the main thread here, whose end is the app's
// end. If the app died before the signal was armed, the engine must not run
// on unattended.
void setUpChild(gpointer parentPid) {
    leadOwnProcessGroup();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != *static_cast<const pid_t*>(parentPid)) {
        raise(SIGTERM);
    }
}

// An exit watch outlives the run it watches when the bridge stops or is
// destroyed first; it then finds the bridge gone or the run over.
struct ExitWatch {
    std::weak_ptr<const void> alive;
    BridgeClient* client;
    core::Generation run;
};

std::string absolutePath(const std::string& path) {
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result(absolute);
    g_free(absolute);
    return result;
}

int fdOf(GInputStream* stream) {
    return g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(stream));
}

int fdOf(GOutputStream* stream) {
    return g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(stream));
}

}  // namespace

BridgeClient::BridgeClient(core::Scheduler& scheduler,
                           std::optional<std::string> executableOverride,
                           BridgeLaunchContext launchContext)
    : scheduler_(scheduler),
      ioContext_(g_main_context_ref_thread_default()),
      executableOverride_(std::move(executableOverride)),
      launchContext_(std::move(launchContext)),
      endings_(scheduler, ioContext_),
      decoder_(ioContext_,
               [this](ReplyDecoder::Decoded decoded) { handleLine(std::move(decoded)); }) {}

BridgeClient::~BridgeClient() {
    stop();
    g_main_context_unref(ioContext_);
}

Result<void, BridgeError> BridgeClient::start(const std::string& repository) {
    stop();

    const std::string path = resolveEnginePath(executableOverride_, launchContext_);
    if (!isExecutableFile(path)) {
        log::warning("engine not started: no executable file at " + path);
        return Failure{BridgeError::unavailable(std::string(texts::engineMissing))};
    }
    // The engine would run in the folder, but every request and reply names
    // it as JSON text, which such a path cannot be.
    if (!model::isValidUTF8(repository)) {
        return Failure{BridgeError::unavailable(std::string(texts::couldNotStartPrefix) +
                                                std::string(texts::folderNotUTF8))};
    }
    if (auto problem = folderProblem(repository)) {
        log::warning("engine not started: " + *problem);
        return Failure{
            BridgeError::folderUnusable(*problem + std::string(texts::chooseAnotherFolder))};
    }
    // The child starts in the repository, so a relative engine path (a
    // "--bridge" value typed by hand) must not be read from there.
    const std::string executable = absolutePath(path);

    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    const std::vector<std::string> environment = engineEnvironment(launchContext_);
    std::vector<const gchar*> envp;
    for (const auto& entry : environment) {
        envp.push_back(entry.c_str());
    }
    envp.push_back(nullptr);
    g_subprocess_launcher_set_environ(launcher.get(), const_cast<gchar**>(envp.data()));
    g_subprocess_launcher_set_cwd(launcher.get(), repository.c_str());
    pid_t parent = getpid();
    g_subprocess_launcher_set_child_setup(launcher.get(), setUpChild, &parent, nullptr);

    const gchar* argv[] = {executable.c_str(), "desktop", "--repo", repository.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv, &error);
    if (!process) {
        std::string text = std::string(texts::couldNotStartPrefix) + error->message;
        log::warning("engine " + executable + " could not start: " + error->message);
        g_error_free(error);
        stop();
        return Failure{BridgeError::unavailable(std::move(text))};
    }
    process_.reset(process);
    // GLib forgets the id of an engine it has reaped already; what such an
    // engine started is out of reach, since its group's number may be taken
    // again by then.
    group_ = processIdOf(process).value_or(0);
    log::startupStep("engine spawned");

    const core::Generation run = generation_;
    input_ = std::make_unique<PipeWriter>(
        fdOf(g_subprocess_get_stdin_pipe(process)), ioContext_,
        [this](const std::string& id, const std::string& error) { writeFailed(id, error); });
    output_ = std::make_unique<PipeReader>(
        fdOf(g_subprocess_get_stdout_pipe(process)), ioContext_,
        [this](std::string_view chunk) { receive(chunk); }, [this, run] { outputEnded(run); });
    errors_ =
        std::make_unique<PipeReader>(fdOf(g_subprocess_get_stderr_pipe(process)), ioContext_,
                                     [this](std::string_view chunk) { receiveErrors(chunk); });
    watchExit(run);
    // GLib clears the identifier from its own thread once the child is
    // reaped, which may already have happened.
    const char* pid = g_subprocess_get_identifier(process);
    log::message("engine started (pid " + std::string(pid ? pid : "already ended") + ") for " +
                 repository);
    log::debug("engine program: " + executable);
    return {};
}

void BridgeClient::watchExit(const core::Generation& run) {
    exitWatch_.reset(g_cancellable_new());
    // The wait completes on the thread-default context of this (the main)
    // thread; GLib's child watch reaps the process whether or not anyone waits.
    g_main_context_push_thread_default(ioContext_);
    g_subprocess_wait_async(process_.get(), exitWatch_.get(), onExited,
                            new ExitWatch{lifetime_.watch(), this, run});
    g_main_context_pop_thread_default(ioContext_);
}

void BridgeClient::onExited(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ExitWatch> watch(static_cast<ExitWatch*>(data));
    GError* error = nullptr;
    const bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
    if (error) {
        g_error_free(error);
    }
    if (!waited || watch->alive.expired()) {
        return;
    }
    watch->client->terminated(watch->run);
}

void BridgeClient::terminated(const core::Generation& run) {
    if (run != generation_ || !process_) {
        return;
    }
    // The exit can be noticed before the last output was read; a reply the
    // engine wrote just before exiting still answers its request.
    if (output_) {
        output_->drain();
        if (run != generation_) {
            return;
        }
    }
    decoder_.finish();
    if (run != generation_) {
        return;
    }
    output_.reset();
    errors_.reset();
    stopGrace_.cancel();
    killGroup(std::exchange(group_, 0));

    GSubprocess* process = process_.get();
    const int status = g_subprocess_get_if_signaled(process)
                           ? g_subprocess_get_term_sig(process)
                           : g_subprocess_get_exit_status(process);
    const std::string text = texts::engineExited(status);
    log::warning(std::string("engine ended by itself: ") +
                 (g_subprocess_get_if_signaled(process) ? "killed by signal " : "exit status ") +
                 std::to_string(status));
    log::debug(std::to_string(pending_.size()) + " requests were waiting for it");
    failPending(BridgeError::failed(text).becauseEngineLost());

    input_.reset();
    g_output_stream_close(g_subprocess_get_stdin_pipe(process), nullptr, nullptr);

    if (auto handler = onDisconnect_) {
        handler(text);
    }
}

void BridgeClient::outputEnded(const core::Generation& run) {
    if (run != generation_ || !isRunning() || stopGrace_.isActive()) {
        return;
    }
    // Replies can no longer arrive: whatever waits would only time out. The
    // engine is asked to stop, and its exit is the loss the owner hears of.
    log::warning("engine closed its standard output; stopping it");
    g_subprocess_send_signal(process_.get(), SIGTERM);
    stopGrace_ = scheduler_.schedule(
        std::chrono::duration_cast<std::chrono::milliseconds>(EngineEndings::grace),
        lifetime_.guard([this, run] {
            if (run != generation_) {
                return;
            }
            log::warning("engine still ran " + std::to_string(EngineEndings::grace.count()) +
                         " s after it was asked to stop; killing it and its process group");
            killGroup(group_);
        }));
}

bool BridgeClient::isRunning() const {
    // GLib clears the identifier once the child has been reaped.
    return process_ && g_subprocess_get_identifier(process_.get()) != nullptr;
}

void BridgeClient::request(const std::string& method, Fields fields, Completion completion) {
    if (!input_ || !isRunning()) {
        complete(std::move(completion),
                 Failure{BridgeError::unavailable(std::string(texts::notConnected))});
        return;
    }
    std::string id = newRequestId();
    // Only the method and the id: the fields may hold what the user typed.
    log::debug("request " + id + ": " + method);
    auto encoded = encodeRequestLine(id, method, fields);
    if (!encoded) {
        complete(std::move(completion),
                 Failure{BridgeError::failed(texts::requestNotUTF8(encoded.error().field))});
        return;
    }
    std::string line = std::move(encoded).value();
    pending_.emplace(id, std::move(completion));
    timers_[id] =
        scheduler_.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(requestTimeout),
                            [this, id] { timeOut(id); });
    input_->write(std::move(line), std::move(id));
}

void BridgeClient::timeOut(const std::string& id) {
    auto waiting = pending_.extract(id);
    if (!waiting) {
        return;
    }
    timers_.erase(id);
    log::warning("request " + id + " to the engine timed out");
    complete(std::move(waiting.mapped()), Failure{BridgeError::timedOut()});
}

void BridgeClient::writeFailed(const std::string& id, const std::string& error) {
    auto waiting = pending_.extract(id);
    timers_.erase(id);
    if (waiting) {
        log::warning("request " + id + " could not be written to the engine: " + error);
        complete(std::move(waiting.mapped()), Failure{BridgeError::system(error)});
    }
}

void BridgeClient::receive(std::string_view chunk) {
    if (chunk.empty()) {
        return;
    }
    buffer_.append(chunk);
    if (buffer_.size() > outputLimit) {
        log::warning("engine stopped: it wrote a reply longer than the limit of " +
                     std::to_string(outputLimit) + " bytes");
        // The waiting requests fail as a stop fails them, but for the loss.
        failPending(BridgeError::unavailable(std::string(texts::disconnected)).becauseEngineLost());
        stop();
        if (auto handler = onDisconnect_) {
            handler(std::string(texts::tooMuchOutput));
        }
        return;
    }
    while (auto line = buffer_.nextLine()) {
        decoder_.decode(std::move(*line));
    }
}

void BridgeClient::handleLine(ReplyDecoder::Decoded decoded) {
    if (!decoded) {
        // The member path and the rule it broke; never the values.
        log::warning("an engine reply could not be read: " + decoded.error().describe());
        failPending(BridgeError::failed(std::string(texts::unreadableResponse)));
        return;
    }
    model::DesktopResponse reply = std::move(decoded).value();
    auto waiting = pending_.extract(reply.id);
    if (!waiting) {
        return;
    }
    timers_.erase(reply.id);
    if (reply.ok) {
        complete(std::move(waiting.mapped()), std::move(reply));
        return;
    }
    std::string text = reply.error ? reply.error->message : std::string(texts::requestNotCompleted);
    complete(std::move(waiting.mapped()), Failure{BridgeError::failed(std::move(text))});
}

void BridgeClient::receiveErrors(std::string_view chunk) {
    errorBuffer_.append(chunk);
    if (errorBuffer_.size() > errorOutputLimit) {
        errorBuffer_.erase(0, errorBuffer_.size() - errorOutputLimit);
    }
}

void BridgeClient::stop() {
    generation_.renew();
    output_.reset();
    errors_.reset();
    input_.reset();
    closeStreams();
    if (exitWatch_) {
        g_cancellable_cancel(exitWatch_.get());
        exitWatch_.reset();
    }
    stopGrace_.cancel();
    // The identifier is read once: GLib may clear it from its own thread
    // when the child is reaped.
    if (const char* pid = process_ ? g_subprocess_get_identifier(process_.get()) : nullptr) {
        log::message("engine stopped (pid " + std::string(pid) + ")");
        if (group_ != 0) {
            endings_.end(process_.get(), std::exchange(group_, 0));
        } else {
            g_subprocess_send_signal(process_.get(), SIGTERM);
        }
    }
    // An engine that ended just now, its exit not yet reported, leaves its
    // group to be ended here.
    killGroup(std::exchange(group_, 0));
    process_.reset();
    buffer_.clear();
    decoder_.clear();
    errorBuffer_.clear();
    failPending(BridgeError::unavailable(std::string(texts::disconnected)));
}

void BridgeClient::closeStreams() {
    if (!process_) {
        return;
    }
    GSubprocess* process = process_.get();
    g_output_stream_close(g_subprocess_get_stdin_pipe(process), nullptr, nullptr);
    g_input_stream_close(g_subprocess_get_stdout_pipe(process), nullptr, nullptr);
    g_input_stream_close(g_subprocess_get_stderr_pipe(process), nullptr, nullptr);
}

void BridgeClient::failPending(const BridgeError& error) {
    auto taken = std::exchange(pending_, {});
    // Dropping the handles cancels the timers.
    timers_.clear();
    for (auto& [id, completion] : taken) {
        complete(std::move(completion), Failure{error});
    }
}

void BridgeClient::complete(Completion completion, Reply reply) {
    scheduler_.post(
        lifetime_.guard([completion = std::move(completion), reply = std::move(reply)]() mutable {
            completion(std::move(reply));
        }));
}

}  // namespace tessary::bridge
