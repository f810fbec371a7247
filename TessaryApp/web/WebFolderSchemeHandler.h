#pragma once

// Serves the workspace page and the files beside it, the bundle's Web folder,
// under the private scheme "tessary-app": "tessary-app://workspace/<path>".
//
// The page is not loaded from file addresses: a rule on a file address sees
// it still percent-encoded, while the file loader decodes it afterwards, so
// "..%2F..%2Fsecret" passed a check on the folder's prefix and read a file
// elsewhere. Here the address's path is decoded first, the file it names is
// resolved (symbolic links included), and only a regular file inside the
// folder is read; everything else fails as a file that does not exist.
//
// Files are read off the main thread and answered back on it. Main thread
// only; a read that finishes after the handler is gone answers nothing.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/SchemeTask.h"

namespace tessary::web {

class WebFolderSchemeHandler {
  public:
    static constexpr std::string_view scheme = "tessary-app";
    static constexpr std::string_view host = "workspace";
    // A page file larger than this is refused; the page's own files are a
    // few megabytes at most.
    static constexpr std::size_t fileByteLimit = 64 * 1024 * 1024;

    explicit WebFolderSchemeHandler(std::filesystem::path webFolder);
    ~WebFolderSchemeHandler();
    WebFolderSchemeHandler(const WebFolderSchemeHandler&) = delete;
    WebFolderSchemeHandler& operator=(const WebFolderSchemeHandler&) = delete;

    // The address of a file of the folder, given as a relative path in
    // URL form ("index.html", "fonts/a.ttf").
    [[nodiscard]] static std::string address(std::string_view relative);

    // Main thread. Fails the task at once when the address does not name a
    // file inside the folder; otherwise reads the file and answers on a
    // later turn of the main context.
    void start(std::shared_ptr<SchemeTask> task);

    // The file inside the folder that an address names, resolved; nothing
    // for an address of another scheme or host, a path that does not exist,
    // or one that leads out of the folder.
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& url) const;

    // The headers of a served file, in the order they are sent.
    [[nodiscard]] static std::vector<std::pair<std::string, std::string>> responseHeaders(
        const std::filesystem::path& file, std::size_t byteCount);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::web
