#include "web/GeneralPageSchemeHandler.h"

#include <gio/gio.h>

#include <memory>
#include <set>

#include "core/ParsedURL.h"
#include "web/LocalFileRead.h"

namespace tessary::web {

struct GeneralPageSchemeHandler::State {
    Resolver resolve;
    // Tasks whose file is being read; only these can still be stopped. A
    // task's address identifies it while the read holds the task alive.
    std::set<const SchemeTask*> reading;
    std::set<const SchemeTask*> stopped;
};

namespace {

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

    // The resolver's file URL names a local path; one on another host is
    // no file of this computer.
    gchar* hostName = nullptr;
    gchar* local = g_filename_from_uri(fileURL->c_str(), &hostName, nullptr);
    const std::unique_ptr<gchar, decltype(&g_free)> path(local, &g_free);
    const std::unique_ptr<gchar, decltype(&g_free)> host(hostName, &g_free);
    if (!path || (host && *host.get() && g_strcmp0(host.get(), "localhost") != 0)) {
        task->fail(PageLoadError::fileDoesNotExist);
        return;
    }

    state_->reading.insert(task.get());
    // The read's completion holds the handler's state weakly: a handler
    // that is gone answers nothing.
    readLocalFileAsync(
        path.get(), pageByteLimit, FinalLink::follow,
        [weakState = std::weak_ptr<State>(state_), task = std::move(task),
         url = *url](FileRead read) {
            const auto state = weakState.lock();
            if (!state)
                return;
            const SchemeTask* identity = task.get();
            state->reading.erase(identity);
            if (state->stopped.erase(identity) > 0)
                return;
            // A read error is not told apart from other failures: the
            // frame only learns that the page could not be opened. A page
            // too large to show says so in the frame instead.
            if (read.outcome == FileReadOutcome::tooLarge) {
                const std::string notice(tooLargeNotice);
                task->answer(PageResponse{url, 200, "HTTP/1.1", responseHeaders(notice.size())},
                             notice);
                return;
            }
            if (read.outcome != FileReadOutcome::read) {
                task->fail(PageLoadError::cannotOpenFile);
                return;
            }
            task->answer(PageResponse{url, 200, "HTTP/1.1", responseHeaders(read.bytes.size())},
                         read.bytes);
        });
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
