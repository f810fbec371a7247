#include "web/GeneralPageSchemeHandler.h"

#include <gio/gio.h>

#include <set>

#include "core/ParsedURL.h"

namespace tessary::web {

struct GeneralPageSchemeHandler::State {
    Resolver resolve;
    // Tasks whose file is being read; only these can still be stopped. A
    // task's address identifies it while the read holds the task alive.
    std::set<const SchemeTask*> reading;
    std::set<const SchemeTask*> stopped;
};

namespace {

// Everything a file read needs when it completes; owned by the read.
struct Read {
    std::weak_ptr<GeneralPageSchemeHandler::State> state;
    std::shared_ptr<SchemeTask> task;
    std::string url;
};

bool isServedPath(const std::string& path) {
    return path.empty() || path == "/";
}

}  // namespace

GeneralPageSchemeHandler::GeneralPageSchemeHandler(Resolver resolve)
    : state_(std::make_shared<State>()) {
    state_->resolve = std::move(resolve);
}

GeneralPageSchemeHandler::~GeneralPageSchemeHandler() = default;

bool GeneralPageSchemeHandler::validName(std::string_view name) {
    if (name.empty() || name.size() > 48 || name.front() == '-')
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> GeneralPageSchemeHandler::responseHeaders(
    std::size_t byteCount) {
    return {
        {"Content-Type", "text/html; charset=utf-8"},
        {"Content-Length", std::to_string(byteCount)},
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy", std::string(contentSecurityPolicy)},
        {"Referrer-Policy", "no-referrer"},
    };
}

void GeneralPageSchemeHandler::start(std::shared_ptr<SchemeTask> task) {
    const auto url = task->requestURL();
    const auto parsed = url ? core::ParsedURL::parse(*url) : std::nullopt;
    const bool acceptable = parsed && parsed->scheme == scheme && parsed->host &&
                            validName(*parsed->host) && isServedPath(parsed->path);
    const auto fileURL =
        acceptable && state_->resolve ? state_->resolve(*parsed->host) : std::nullopt;
    // The resolver promises a file URL; anything else would send GIO to a
    // remote or virtual file system, so it counts as no file.
    if (!fileURL || !g_str_has_prefix(fileURL->c_str(), "file:")) {
        task->fail(PageLoadError::fileDoesNotExist);
        return;
    }

    GFile* file = g_file_new_for_uri(fileURL->c_str());
    state_->reading.insert(task.get());
    auto* read = new Read{state_, std::move(task), *url};
    g_file_load_contents_async(
        file, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            char* contents = nullptr;
            gsize length = 0;
            // A read error is not told apart from other failures: the frame
            // only learns that the page could not be opened.
            const bool loaded = g_file_load_contents_finish(G_FILE(source), result, &contents,
                                                            &length, nullptr, nullptr);
            std::unique_ptr<char, decltype(&g_free)> owned(contents, &g_free);

            const auto state = read->state.lock();
            if (!state)
                return;
            const SchemeTask* identity = read->task.get();
            state->reading.erase(identity);
            if (state->stopped.erase(identity) > 0)
                return;
            if (!loaded) {
                read->task->fail(PageLoadError::cannotOpenFile);
                return;
            }
            const PageResponse response{read->url, 200, "HTTP/1.1", responseHeaders(length)};
            read->task->answer(response, std::string_view(contents ? contents : "", length));
        },
        read);
    g_object_unref(file);
}

void GeneralPageSchemeHandler::stop(const SchemeTask& task) {
    // A task that is not being read was already answered; remembering it
    // would only let a later task at the same address go unanswered.
    if (state_->reading.contains(&task))
        state_->stopped.insert(&task);
}

bool GeneralPageSchemeHandler::isStopped(const SchemeTask& task) const {
    return state_->stopped.contains(&task);
}

std::size_t GeneralPageSchemeHandler::stoppedCount() const {
    return state_->stopped.size();
}

}  // namespace tessary::web
