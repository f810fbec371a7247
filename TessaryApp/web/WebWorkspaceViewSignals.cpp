// What the web view tells its coordinator: messages from the page, policy
// questions, new-window requests, load progress and failures, and the end of
// the web process. Every handler runs on the main thread and is disconnected
// before the view's state goes away.

#include <boost/json/parse.hpp>
#include <string>

#include "core/Log.h"
#include "web/PageMessageGate.h"
#include "web/WebWorkspaceIntent.h"
#include "web/WebWorkspaceViewPolicy.h"
#include "web/WebWorkspaceViewScripts.h"
#include "web/WebWorkspaceViewState.h"

namespace tessary::web {

namespace {

using State = WebWorkspaceView::State;

constexpr const char* loadFailed = "The interface could not load: ";
constexpr const char* processEnded =
    "The interface stopped. Reopen Tessary to reconnect to the workspace.";

State& stateOf(gpointer data) {
    return *static_cast<State*>(data);
}

void messageReceived(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    stateOf(data).receive(webkit_javascript_result_get_js_value(result));
}

void decided(WebKitPolicyDecision* decision, PolicyVerdict verdict) {
    if (verdict == PolicyVerdict::use)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer data) {
    State& state = stateOf(data);
    const auto& indexURL = state.channel->indexURL();
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri =
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
        const auto frame = webkit_response_policy_decision_is_main_frame_main_resource(response)
                               ? ResponseFrame::top
                               : ResponseFrame::inner;
        decided(decision, decideResponse(frame, uri ? uri : "", indexURL));
        return TRUE;
    }

    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const NavigationRequest request{
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::newWindow
                                                              : NavigationKind::sameWindow,
        uri ? uri : "",
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
    };
    // Links come from the document shown, whatever navigation is on its way.
    const auto outcome = decideNavigation(request, state.shownURL(), indexURL);
    if (outcome.openOutside)
        state.targets.store.openURL(*outcome.openOutside);
    decided(decision, outcome.verdict);
    return TRUE;
}

GtkWidget* createWebView(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    State& state = stateOf(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (const auto outside =
            newWindowOutside(uri ? uri : "", state.shownURL(), state.channel->indexURL()))
        state.targets.store.openURL(*outside);
    return nullptr;
}

void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    State& state = stateOf(data);
    switch (event) {
        case WEBKIT_LOAD_COMMITTED:
            // Only now is the page replaced. A navigation that never gets
            // here (refused by policy, failed, stopped) leaves the page that
            // was showing, and its channel with it.
            state.pageCommitted = true;
            state.shownAddress = state.currentURL();
            state.channel->navigationCommitted();
            break;
        case WEBKIT_LOAD_FINISHED:
            gtk_widget_grab_focus(GTK_WIDGET(view));
            break;
        default:
            break;
    }
}

gboolean loadFailedSignal(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error,
                          gpointer data) {
    State& state = stateOf(data);
    // A load that was stopped (another navigation began, or the view is
    // going away) is no failure.
    const bool cancelled =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    // Neither is a top-frame navigation away from the page that ends before
    // it replaced it: the navigation rules let a general's page through
    // before its frame is known, and the top frame then refuses it. The page
    // is still there and still talks to the app.
    const bool pageStays = event == WEBKIT_LOAD_STARTED && state.pageCommitted &&
                           !WebWorkspaceIntent::isOwnDocument(
                               failingURI ? std::optional<std::string>(failingURI) : std::nullopt,
                               state.channel->indexURL());
    if (!cancelled && !pageStays)
        state.fail(std::string(loadFailed) + (error->message ? error->message : ""));
    // Handled here: WebKit's own error page must not replace the page.
    return TRUE;
}

void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (stateOf(data).reloadAfterEnd(reason))
        return;
    log::debug(std::string("workspace page: its web process ended: ") +
               (reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used too much memory"
                                                                     : "it was ended"));
    log::warning("workspace page: " + std::string(processEnded));
    stateOf(data).channel->pageEnded(processEnded);
}

// The view is mapped while its window is on screen; a window closed to the
// background unmaps it.
void mapped(GtkWidget*, gpointer data) {
    stateOf(data).channel->setShown(true);
}

void unmapped(GtkWidget*, gpointer data) {
    stateOf(data).channel->setShown(false);
}

}  // namespace

void WebWorkspaceView::State::connectSignals() {
    const std::string signal = "script-message-received::" + std::string(scripts::handlerName);
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(messageReceived), this);
    g_signal_connect(view.get(), "decide-policy", G_CALLBACK(decidePolicy), this);
    g_signal_connect(view.get(), "create", G_CALLBACK(createWebView), this);
    g_signal_connect(view.get(), "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(view.get(), "load-failed", G_CALLBACK(loadFailedSignal), this);
    g_signal_connect(view.get(), "web-process-terminated", G_CALLBACK(processTerminated), this);
    g_signal_connect(view.get(), "map", G_CALLBACK(mapped), this);
    g_signal_connect(view.get(), "unmap", G_CALLBACK(unmapped), this);
}

void WebWorkspaceView::State::receive(JSCValue* body) {
    if (!body || jsc_value_is_undefined(body))
        return;
    char* json = jsc_value_to_json(body, 0);
    if (!json)
        return;
    boost::system::error_code error;
    auto value = boost::json::parse(json, error);
    g_free(json);
    if (error)
        return;
    // The handler lives in this view's own private world and only the top
    // frame can reach it (see WebWorkspaceViewScripts.h): the sender is the
    // document the top frame shows, even while a navigation that may yet be
    // refused has the web view report its target.
    const auto address = shownURL();
    const PageMessage message{
        std::string(scripts::handlerName), true, true, address, address, std::move(value)};
    if (const auto intent = admitMessage(message, channel->indexURL()))
        dispatcher->dispatch(*intent);
}

}  // namespace tessary::web
