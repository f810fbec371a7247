/*
 * Decides whether WebKit may follow a navigation, accept a response or open a window, based on the
 * URL and what the top frame already shows. Same-window navigations to the page's own address or
 * to generals' pages are used. Everything else is ignored, and http or https links followed while
 * the top frame shows the page are returned in openOutside instead. Schemes are compared
 * lowercased.
 */
#include "web/WebWorkspaceViewPolicy.h"

#include <glib.h>

#include "web/GeneralPageSchemeHandler.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

namespace {

bool isWebAddress(const std::string& url) {
    const auto scheme = schemeOf(url);
    return scheme == "http" || scheme == "https";
}

bool isGeneralPage(const std::string& url) {
    return schemeOf(url) == GeneralPageSchemeHandler::scheme;
}

// Links followed while the top frame shows the page come from the page or
// from a general's page inside it; see the header.
bool linksOut(const std::optional<std::string>& currentURL,
              const std::optional<std::string>& indexURL) {
    return WebWorkspaceIntent::isOwnDocument(currentURL, indexURL);
}

}  // namespace

std::string schemeOf(const std::string& url) {
    char* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme)
        return {};
    std::string lowered(scheme);
    g_free(scheme);
    for (auto& c : lowered)
        c = static_cast<char>(g_ascii_tolower(c));
    return lowered;
}

NavigationDecision decideNavigation(const NavigationRequest& request,
                                    const std::optional<std::string>& currentURL,
                                    const std::optional<std::string>& indexURL) {
    if (request.kind == NavigationKind::sameWindow &&
        (WebWorkspaceIntent::isOwnDocument(request.url, indexURL) || isGeneralPage(request.url)))
        return {PolicyVerdict::use, std::nullopt};

    // Anything else is refused; only a clicked link, not a scripted load, carries its http or
    // https address out.
    NavigationDecision cancelled{PolicyVerdict::ignore, std::nullopt};
    if (request.linkActivated && isWebAddress(request.url) && linksOut(currentURL, indexURL))
        cancelled.openOutside = request.url;
    return cancelled;
}

PolicyVerdict decideResponse(ResponseFrame frame, const std::string& url,
                             const std::optional<std::string>& indexURL) {
    // The top frame may only hold the page itself, and frames inside it only generals' pages.
    const bool allowed = frame == ResponseFrame::top
                             ? WebWorkspaceIntent::isOwnDocument(url, indexURL)
                             : isGeneralPage(url);
    return allowed ? PolicyVerdict::use : PolicyVerdict::ignore;
}

std::optional<std::string> newWindowOutside(const std::string& url,
                                            const std::optional<std::string>& currentURL,
                                            const std::optional<std::string>& indexURL) {
    if (isWebAddress(url) && linksOut(currentURL, indexURL))
        return url;
    return std::nullopt;
}

}  // namespace tessary::web
