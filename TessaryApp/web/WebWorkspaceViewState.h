#pragma once

// The inside of WebWorkspaceView, shared by the files that implement it: the
// widgets, the WebKit objects and the channel. Callbacks that WebKit may run
// after the view is gone (asynchronous calls, the scheme handler) hold it
// weakly; signal handlers hold it by address and are disconnected before it
// goes.

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Generation.h"
#include "core/Log.h"
#include "platform/GioHandles.h"
#include "web/GeneralPageSchemeHandler.h"
#include "web/IntentDispatcher.h"
#include "web/PageChannel.h"
#include "web/WebFolderSchemeHandler.h"
#include "web/WebWorkspaceView.h"

namespace tessary::web {

struct WebWorkspaceView::State : std::enable_shared_from_this<State> {
    State(WebWorkspaceTargets targets, WebWorkspaceSetup setup);
    ~State();

    // Builds the web view and its configuration; then attach() starts loading.
    void build();
    void attach();
    void dismantle();

    // Loading (WebWorkspaceViewLoading.cpp): each rule list is looked up,
    // compiled when it is not stored yet, and added; the page loads once all
    // of them are in place.
    struct RuleList {
        std::string identifier;
        std::string text;
    };
    void lookUpRules();
    void compileRules(const core::Generation& started, std::size_t list);
    void rulesReady(const core::Generation& started, WebKitUserContentFilter* filter,
                    const GError* error);

    // The channel's host operations.
    [[nodiscard]] std::optional<std::string> currentURL() const;
    void evaluate(const std::string& document, const std::optional<SnapshotPart>& part,
                  PageChannel::Completion done);
    void showFailure(const std::string& message);
    // Every failure of the view reaches the log as well as the label; its
    // texts name the page's files and WebKit's reasons, never page content.
    void fail(const std::string& message) {
        log::warning("workspace page: " + message);
        channel->fail(message);
    }

    // WebKit's signals (WebWorkspaceViewSignals.cpp).
    void connectSignals();
    void receive(JSCValue* body);

    WebWorkspaceTargets targets;
    WebWorkspaceSetup setup;

    Gtk::Box container;
    Gtk::Label failureLabel;
    Glib::RefPtr<Gtk::CssProvider> surfaceStyle;
    platform::gio::Ref<WebKitWebContext> context;
    platform::gio::Ref<WebKitUserContentManager> content;
    platform::gio::Ref<WebKitWebView> view;
    platform::gio::Ref<WebKitUserContentFilterStore> filters;
    platform::gio::Ref<GCancellable> cancellable;
    // WebDriver sessions that were handed this view (automation mode only).
    std::vector<platform::gio::Ref<WebKitAutomationSession>> automationSessions;

    GeneralPageSchemeHandler pages;
    // Serves the page's folder once attach() has found it.
    std::unique_ptr<WebFolderSchemeHandler> webFolder;
    std::unique_ptr<PageChannel> channel;
    std::unique_ptr<IntentDispatcher> dispatcher;
    // Renewed when the view is dismantled, so a rule-list answer for an
    // earlier attachment does nothing.
    core::Generation attachment;
    std::vector<RuleList> ruleLists;
    std::size_t rulesAdded = 0;
    bool ruleListFailed = false;  // one list failed: the page never loads
    std::optional<std::string> failure;
    // The snapshot the page holds from the last whole document it accepted,
    // and the page load that holds it: documents with the same snapshot go
    // out without it to the same load.
    std::shared_ptr<const std::string> pageSnapshot;
    std::optional<core::Generation> pageSnapshotLoad;
    // The top frame has shown a document; it stays until another commits.
    bool pageCommitted = false;
    bool dismantled = false;
};

}  // namespace tessary::web
