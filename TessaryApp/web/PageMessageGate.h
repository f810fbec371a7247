#pragma once

// The gate every message from the workspace page passes before it becomes an
// intent. A message that fails any test is dropped without a word: nothing is
// shown, logged or answered.

#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

// A posted message as the web view reports it.
struct PageMessage {
    std::string handlerName;
    bool fromMainFrame = false;
    // Posted by the web view of the coordinator's current host, not by a
    // view left over from an earlier one.
    bool fromCurrentWebView = false;
    std::optional<std::string> frameURL;    // the sending frame's request address
    std::optional<std::string> webViewURL;  // the web view's current address
    boost::json::value body;
};

// The intent of a message that comes from the app's own page in the main
// frame of the current web view, under the handler "tessary"; else nothing.
[[nodiscard]] std::optional<WebWorkspaceIntent> admitMessage(
    const PageMessage& message, const std::optional<std::string>& indexURL);

}  // namespace tessary::web
