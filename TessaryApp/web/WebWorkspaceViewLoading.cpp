// Finding the compiled content rules (or compiling them once), then loading
// the page under them.

#include <string>

#include "core/Log.h"
#include "web/ContentRules.h"
#include "web/WebWorkspaceViewState.h"

namespace tessary::web {

namespace {

constexpr const char* rulesFailed = "The local interface could not start: ";
constexpr const char* rulesUnavailable = "resource policy unavailable";

// A rule-list step in flight: the view it belongs to and the attachment it
// started under, owned by the asynchronous call.
struct RulesCall {
    std::weak_ptr<WebWorkspaceView::State> state;
    core::Generation started;
    std::size_t list = 0;  // which of the view's rule lists
};

struct FilterFree {
    void operator()(WebKitUserContentFilter* filter) const {
        webkit_user_content_filter_unref(filter);
    }
};
using Filter = std::unique_ptr<WebKitUserContentFilter, FilterFree>;

void lookedUp(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RulesCall> call(static_cast<RulesCall*>(data));
    // Whatever kept the lookup from finding a list (none stored yet, an
    // unreadable store) is not reported: compiling anew settles it.
    Filter filter(webkit_user_content_filter_store_load_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr));
    const auto state = call->state.lock();
    if (!state || state->attachment != call->started)
        return;
    if (filter) {
        state->rulesReady(call->started, filter.get(), nullptr);
        return;
    }
    state->compileRules(call->started, call->list);
}

void compiled(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RulesCall> call(static_cast<RulesCall*>(data));
    GError* error = nullptr;
    Filter filter(webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error));
    platform::gio::Error failure(error);
    const auto state = call->state.lock();
    if (!state || state->attachment != call->started)
        return;
    state->rulesReady(call->started, filter.get(), failure.get());
}

}  // namespace

void WebWorkspaceView::State::lookUpRules() {
    ruleLists = {
        {contentRulesIdentifier(), contentRulesText()},
    };
    rulesAdded = 0;
    filters = platform::gio::Ref<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(setup.contentFilterStore.c_str()));
    for (std::size_t list = 0; list < ruleLists.size(); ++list)
        webkit_user_content_filter_store_load(filters.get(), ruleLists[list].identifier.c_str(),
                                              cancellable.get(), lookedUp,
                                              new RulesCall{weak_from_this(), attachment, list});
}

void WebWorkspaceView::State::compileRules(const core::Generation& started, std::size_t list) {
    const auto& rules = ruleLists[list];
    GBytes* source = g_bytes_new(rules.text.data(), rules.text.size());
    webkit_user_content_filter_store_save(filters.get(), rules.identifier.c_str(), source,
                                          cancellable.get(), compiled,
                                          new RulesCall{weak_from_this(), started, list});
    g_bytes_unref(source);
}

void WebWorkspaceView::State::rulesReady(const core::Generation& started,
                                         WebKitUserContentFilter* filter, const GError* error) {
    if (started != attachment || ruleListFailed)
        return;
    if (!filter) {
        ruleListFailed = true;
        fail(std::string(rulesFailed) +
             (error && error->message ? error->message : rulesUnavailable));
        return;
    }
    webkit_user_content_manager_add_filter(content.get(), filter);
    if (++rulesAdded < ruleLists.size())
        return;
    // The page loads only under every list: the rules keep it local, its
    // scheme keeps its loads inside its own folder, and the settings keep
    // its scripts from reading files.
    log::startupStep("content rules ready");
    log::startupStep("page load started");
    webkit_web_view_load_uri(view.get(), channel->indexURL()->c_str());
}

}  // namespace tessary::web
