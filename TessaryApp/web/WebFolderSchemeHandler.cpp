#include "web/WebFolderSchemeHandler.h"

#include <glib.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/ParsedURL.h"
#include "web/LocalFileRead.h"

namespace tessary::web {

struct WebFolderSchemeHandler::State {
    // The folder with every symbolic link in its own path resolved, and
    // ending in "/"; empty when the folder cannot be resolved, and then no
    // file is served.
    std::string folder;
};

namespace {

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// The kinds of file the page is built from; anything else is sent as bytes
// without a meaning, which the web view will not run or style with.
constexpr std::array contentTypes{
    ContentType{".html", "text/html; charset=utf-8"},
    ContentType{".js", "text/javascript; charset=utf-8"},
    ContentType{".mjs", "text/javascript; charset=utf-8"},
    ContentType{".css", "text/css; charset=utf-8"},
    ContentType{".json", "application/json"},
    ContentType{".map", "application/json"},
    ContentType{".txt", "text/plain; charset=utf-8"},
    ContentType{".svg", "image/svg+xml"},
    ContentType{".png", "image/png"},
    ContentType{".gif", "image/gif"},
    ContentType{".jpg", "image/jpeg"},
    ContentType{".jpeg", "image/jpeg"},
    ContentType{".webp", "image/webp"},
    ContentType{".ico", "image/x-icon"},
    ContentType{".ttf", "font/ttf"},
    ContentType{".otf", "font/otf"},
    ContentType{".woff", "font/woff"},
    ContentType{".woff2", "font/woff2"},
    ContentType{".wasm", "application/wasm"},
};
constexpr std::string_view unknownType = "application/octet-stream";

std::string_view contentTypeOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (auto& c : extension)
        c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& known : contentTypes)
        if (known.extension == extension)
            return known.type;
    return unknownType;
}

// The path with every symbolic link resolved, or nothing when some part of
// it does not exist.
std::optional<std::string> resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

}  // namespace

WebFolderSchemeHandler::WebFolderSchemeHandler(std::filesystem::path webFolder)
    : state_(std::make_shared<State>()) {
    if (const auto folder = resolved(webFolder.string()))
        state_->folder = *folder == "/" ? *folder : *folder + "/";
}

WebFolderSchemeHandler::~WebFolderSchemeHandler() = default;

std::string WebFolderSchemeHandler::address(std::string_view relative) {
    std::string url(scheme);
    url += "://";
    url += host;
    url += '/';
    url += relative;
    return url;
}

std::optional<std::filesystem::path> WebFolderSchemeHandler::fileFor(const std::string& url) const {
    if (state_->folder.empty())
        return std::nullopt;
    const auto parsed = core::ParsedURL::parse(url);
    if (!parsed || parsed->scheme != scheme || parsed->host != host)
        return std::nullopt;
    // The parsed path is decoded: "%2F" is a "/" and "%2E%2E" a "..", as the
    // system will read them. A NUL byte would end the path early there.
    const std::string& path = parsed->path;
    if (!path.starts_with('/') || path.size() < 2 || path.find('\0') != std::string::npos)
        return std::nullopt;
    // Resolving the decoded path walks its ".." and symbolic links as the
    // system does; what it lands on must still be inside the folder.
    const auto file = resolved(state_->folder + path.substr(1));
    if (!file || !file->starts_with(state_->folder))
        return std::nullopt;
    return std::filesystem::path(*file);
}

std::vector<std::pair<std::string, std::string>> WebFolderSchemeHandler::responseHeaders(
    const std::filesystem::path& file, std::size_t byteCount) {
    return {
        {"Content-Type", std::string(contentTypeOf(file))},
        {"Content-Length", std::to_string(byteCount)},
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
    };
}

void WebFolderSchemeHandler::start(std::shared_ptr<SchemeTask> task) {
    const auto url = task->requestURL();
    const auto file = url ? fileFor(*url) : std::nullopt;
    if (!file) {
        task->fail(PageLoadError::fileDoesNotExist);
        return;
    }
    // The resolved path holds no link; refusing one at its end keeps a link
    // put there after the check from being followed out of the folder.
    readLocalFileAsync(file->string(), fileByteLimit, FinalLink::refuse,
                       [weakState = std::weak_ptr<State>(state_), task = std::move(task),
                        url = *url, file = *file](FileRead read) {
                           if (!weakState.lock())
                               return;
                           if (read.outcome == FileReadOutcome::missing) {
                               task->fail(PageLoadError::fileDoesNotExist);
                               return;
                           }
                           if (read.outcome != FileReadOutcome::read) {
                               task->fail(PageLoadError::cannotOpenFile);
                               return;
                           }
                           task->answer(PageResponse{url, 200, "HTTP/1.1",
                                                     responseHeaders(file, read.bytes.size())},
                                        read.bytes);
                       });
}

}  // namespace tessary::web
