#pragma once

// Serves generals' pages to frames of the workspace page under the private
// scheme "tessary-page": "tessary-page://<general name>" or the same with a
// trailing "/". The file behind a name comes from the resolver; it is read off
// the main thread (a regular file only, up to a bound) and answered back on
// it, with headers that forbid caching, referrers and every network access of
// the served page.
//
// Requests that the web view stops while their file is still being read are
// remembered in `stopped` and never answered.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/SchemeTask.h"

namespace tessary::web {

class GeneralPageSchemeHandler {
  public:
    // Gives the file URL of a general's page, or nothing.
    using Resolver = std::function<std::optional<std::string>(const std::string& name)>;

    static constexpr std::string_view scheme = "tessary-page";
    static constexpr std::string_view contentSecurityPolicy =
        "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' data: blob:; "
        "style-src 'unsafe-inline' data: blob:; img-src data: blob:; font-src data: blob:; "
        "media-src data: blob:; frame-src data: blob:; connect-src 'none'; "
        "form-action 'none'; base-uri 'none'; sandbox allow-scripts allow-popups";

    // A page file is read only up to this size; a larger one (or a file
    // that keeps growing) is answered with `tooLargeNotice` instead. The
    // file must be a regular one: a folder, a device or a FIFO fails as a
    // file that cannot be opened.
    static constexpr std::size_t pageByteLimit = 8 * 1024 * 1024;
    static constexpr std::string_view tooLargeNotice =
        "<!doctype html><meta charset=\"utf-8\"><title>Page too large</title>"
        "<p>This general's page is larger than 8 MB, so Tessary does not show it. "
        "Open it in your browser instead.</p>";

    explicit GeneralPageSchemeHandler(Resolver resolve);
    ~GeneralPageSchemeHandler();
    GeneralPageSchemeHandler(const GeneralPageSchemeHandler&) = delete;
    GeneralPageSchemeHandler& operator=(const GeneralPageSchemeHandler&) = delete;

    // Main thread. Fails the task at once when the address or the name is not
    // acceptable or no file is known; otherwise starts reading the file and
    // answers on a later turn of the thread's main context.
    void start(std::shared_ptr<SchemeTask> task);

    // Main thread. The web view gave up the task: it will not be answered.
    void stop(const SchemeTask& task);

    [[nodiscard]] bool isStopped(const SchemeTask& task) const;
    [[nodiscard]] std::size_t stoppedCount() const;

    // 1 to 48 characters of lower-case ASCII letters, digits and hyphens, not
    // starting with a hyphen. Also the rule for general names in page intents.
    [[nodiscard]] static bool validName(std::string_view name);

    // The five headers of every page served, in the order they are sent.
    [[nodiscard]] static std::vector<std::pair<std::string, std::string>> responseHeaders(
        std::size_t byteCount);

    // The handler's bookkeeping, shared with the reads in flight so that a
    // read finishing after the handler is gone does nothing.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::web
