#include "web/PageMessageGate.h"

namespace tessary::web {

std::optional<WebWorkspaceIntent> admitMessage(const PageMessage& message,
                                               const std::optional<std::string>& indexURL) {
    if (message.handlerName != "tessary")
        return std::nullopt;
    if (!message.fromMainFrame || !message.fromCurrentWebView)
        return std::nullopt;
    // Both addresses count: a navigation may have started in the frame while
    // the web view still reports the page, and the other way round.
    if (!WebWorkspaceIntent::isOwnDocument(message.frameURL, indexURL))
        return std::nullopt;
    if (!WebWorkspaceIntent::isOwnDocument(message.webViewURL, indexURL))
        return std::nullopt;
    return WebWorkspaceIntent::parse(message.body);
}

}  // namespace tessary::web
