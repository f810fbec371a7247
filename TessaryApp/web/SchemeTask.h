#pragma once

// One request for a general's page, as the web view hands it to the page
// scheme handler. The WebKit glue implements it over the web engine's request
// object; tests implement it with a recorder.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::web {

// The URL error codes a failed request carries.
enum class PageLoadError {
    fileDoesNotExist = -1100,
    cannotOpenFile = -3000,
};

struct PageResponse {
    std::string url;
    int status = 200;
    std::string version = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headers;
};

class SchemeTask {
  public:
    virtual ~SchemeTask() = default;

    // The address the frame asked for; nothing when the request has none.
    [[nodiscard]] virtual std::optional<std::string> requestURL() const = 0;

    // Hands over the response, then all the bytes in one piece, then finishes
    // the request.
    virtual void answer(const PageResponse& response, std::string_view bytes) = 0;

    virtual void fail(PageLoadError error) = 0;
};

}  // namespace tessary::web
