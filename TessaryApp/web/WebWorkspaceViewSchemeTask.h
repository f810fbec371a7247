#pragma once

// A request for a general's page as WebKitGTK hands it over, seen as the page
// scheme handler's SchemeTask.
//
// WebKitGTK gives no notice when it stops such a request (a frame removed
// while its file is read): it keeps the request object alive and drops any
// answer that comes too late, so the handler's stop() has no caller here.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/GioHandles.h"
#include "web/SchemeTask.h"

namespace tessary::web {

class WebKitSchemeTask final : public SchemeTask {
  public:
    explicit WebKitSchemeTask(WebKitURISchemeRequest* request);

    [[nodiscard]] std::optional<std::string> requestURL() const override;
    void answer(const PageResponse& response, std::string_view bytes) override;
    void fail(PageLoadError error) override;

  private:
    platform::gio::Ref<WebKitURISchemeRequest> request_;
};

// The error domain of failed page requests; the codes are PageLoadError's.
[[nodiscard]] GQuark pageLoadErrorQuark();

}  // namespace tessary::web
