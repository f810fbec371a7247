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
    state->compileRules(call->started);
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
    filters = platform::gio::Ref<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(setup.contentFilterStore.c_str()));
    webkit_user_content_filter_store_load(filters.get(), contentRulesIdentifier().c_str(),
                                          cancellable.get(), lookedUp,
                                          new RulesCall{weak_from_this(), attachment});
}

void WebWorkspaceView::State::compileRules(const core::Generation& started) {
    const auto& text = contentRulesText();
    GBytes* source = g_bytes_new(text.data(), text.size());
    webkit_user_content_filter_store_save(filters.get(), contentRulesIdentifier().c_str(), source,
                                          cancellable.get(), compiled,
                                          new RulesCall{weak_from_this(), started});
    g_bytes_unref(source);
}

void WebWorkspaceView::State::rulesReady(const core::Generation& started,
                                         WebKitUserContentFilter* filter, const GError* error) {
    if (started != attachment)
        return;
    if (!filter) {
        fail(std::string(rulesFailed) +
             (error && error->message ? error->message : rulesUnavailable));
        return;
    }
    log::startupStep("content rules ready");
    webkit_user_content_manager_add_filter(content.get(), filter);
    // A file page may show the files beside it; the settings keep its scripts
    // from reading files, and the rules keep everything else out.
    log::startupStep("page load started");
    webkit_web_view_load_uri(view.get(), channel->indexURL()->c_str());
}

}  // namespace tessary::web
