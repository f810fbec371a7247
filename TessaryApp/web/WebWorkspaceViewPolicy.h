#pragma once

// Which navigations the web view lets happen, and which followed links go out
// to the browser instead.
//
// WebKitGTK asks about a navigation before it knows the frame that will show
// it, and tells the frame only when the response arrives. The rules are
// therefore split: at the navigation, anything that may become the page itself
// (the own document) or a general's page (a tessary-page address) goes on and
// everything else stops; at the response, the frame decides: the top frame may
// show only the own document, a frame inside it only a tessary-page address.
//
// The navigation does not name the frame it came from either. Only two kinds
// of frame can be there to follow a link: the page itself in the top frame
// (every other document is refused there) and generals' pages inside it
// (every other frame navigation is refused), and both may send http and https
// links to the browser. So a followed link may go out exactly while the top
// frame shows the own document.

#include <optional>
#include <string>

namespace tessary::web {

enum class PolicyVerdict { use, ignore };

// The kinds of policy question WebKit asks before a navigation.
enum class NavigationKind {
    sameWindow,  // a navigation of the top frame or of a frame inside it
    newWindow,   // a navigation that targets a window that does not exist yet
};

struct NavigationRequest {
    NavigationKind kind = NavigationKind::sameWindow;
    std::string url;
    bool linkActivated = false;  // the user followed a link
};

struct NavigationDecision {
    PolicyVerdict verdict = PolicyVerdict::ignore;
    // An address to hand to the browser (the store's openURL).
    std::optional<std::string> openOutside;
    bool operator==(const NavigationDecision&) const = default;
};

enum class ResponseFrame { top, inner };

// `currentURL` is the top frame's address, `indexURL` the page's own.
[[nodiscard]] NavigationDecision decideNavigation(const NavigationRequest& request,
                                                  const std::optional<std::string>& currentURL,
                                                  const std::optional<std::string>& indexURL);

[[nodiscard]] PolicyVerdict decideResponse(ResponseFrame frame, const std::string& url,
                                           const std::optional<std::string>& indexURL);

// A script asked for a new window (window.open). The top frame's own
// window.open opens nothing, so such a request comes from a general's page:
// its http and https addresses go to the browser. Nothing else opens, and no
// web view is ever made.
[[nodiscard]] std::optional<std::string> newWindowOutside(
    const std::string& url, const std::optional<std::string>& currentURL,
    const std::optional<std::string>& indexURL);

// The URL's scheme, lower-cased; empty when it has none.
[[nodiscard]] std::string schemeOf(const std::string& url);

}  // namespace tessary::web
