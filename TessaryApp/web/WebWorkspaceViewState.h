#pragma once

// The inside of WebWorkspaceView, shared by the files that implement it: the
// widgets, the WebKit objects and the channel. Callbacks that WebKit may run
// after the view is gone (asynchronous calls, the scheme handler) hold it
// weakly; signal handlers hold it by address and are disconnected before it
// goes.

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <webkit2/webkit2.h>

#include <cstdint>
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
    // The address of the document the top frame shows: the web view's
    // address when its last load committed. The web view's own address
    // turns to a navigation's target as soon as it starts (and back when the
    // navigation is refused); the page that talks to the app meanwhile is
    // still the one shown.
    [[nodiscard]] const std::optional<std::string>& shownURL() const { return shownAddress; }
    void evaluate(StateDocument document, PageChannel::Completion done);
    // A delivery's text goes in pieces when it is long (see WebWorkspaceView.cpp);
    // the last piece goes with the delivery script itself.
    enum class Keep { nothing, snapshot };
    enum class Join { no, yes };
    void deliverPieces(std::shared_ptr<const StateDocument> text, std::size_t from, Keep keep,
                       PageChannel::Completion finished);
    void deliverEnd(const char* text, Keep keep, Join join, PageChannel::Completion finished);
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

    // The watch over deliveries (WebWorkspaceViewWatch.cpp). A page that
    // never returns (a general's page looping in its frame, which shares the
    // page's web process) freezes the interface without a word: a delivery
    // that has not ended after a while says so and offers to reload the
    // interface. A timer runs only while a delivery is on its way.
    void buildStallBar();
    // A delivery starts; its number ends it.
    [[nodiscard]] std::uint64_t watchDelivery();
    void deliveryEnded(std::uint64_t delivery);
    void deliveryStalled();
    void stopWatch();
    // Ends the web process, and the page is loaded again in a new one.
    void reloadInterface();
    // The web process ended: true when it was reloadInterface() that ended
    // it, and the page is loading again.
    bool reloadAfterEnd(WebKitWebProcessTerminationReason reason);

    WebWorkspaceTargets targets;
    WebWorkspaceSetup setup;

    Gtk::Box container;
    Gtk::Label failureLabel;
    Gtk::InfoBar stallBar;
    Gtk::Label stallLabel;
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
    // The timeout source of the watch while a delivery is on its way, the
    // number of the last delivery started, and whether the web process is
    // being ended to load the page again.
    guint deliveryWatch = 0;
    std::uint64_t deliveries = 0;
    bool reloading = false;
    // The top frame has shown a document; it stays until another commits.
    bool pageCommitted = false;
    std::optional<std::string> shownAddress;
    bool dismantled = false;
};

}  // namespace tessary::web
