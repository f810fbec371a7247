#include "web/WebWorkspaceView.h"

#include <glib.h>

#include "web/WebWorkspaceViewSchemeTask.h"
#include "web/WebWorkspaceViewScripts.h"
#include "web/WebWorkspaceViewState.h"

namespace tessary::web {

namespace {

constexpr const char* bundleWithoutResources =
    "The Tessary interface is missing from this app bundle.";
constexpr const char* pageMissing =
    "The Tessary interface is missing. Rebuild the app to include Web/index.html.";

// The failure label's look: the monospaced face at 14 pixels, 26 pixels in
// from the container's top, leading and trailing edges.
constexpr int failureInset = 26;
constexpr const char* failureStyle = "label { font-family: monospace; font-size: 14px; }";

constexpr const char* warmUpDocument =
    "<!doctype html><p style=\"color:transparent;font-family:system-ui,sans-serif\">Tessary</p>"
    "<p style=\"color:transparent;font-family:monospace\">Tessary</p>";

using WeakState = platform::gio::WeakBox<WebWorkspaceView::State>;

// Answers requests for generals' pages; the context may outlive the view, so
// the handler is reached through a weak reference.
void servePage(WebKitURISchemeRequest* request, gpointer data) {
    auto task = std::make_shared<WebKitSchemeTask>(request);
    const auto state = WeakState::lock(data);
    if (!state) {
        task->fail(PageLoadError::fileDoesNotExist);
        return;
    }
    state->pages.start(std::move(task));
}

// Answers requests for the page's own files, the same way.
void serveWebFolder(WebKitURISchemeRequest* request, gpointer data) {
    auto task = std::make_shared<WebKitSchemeTask>(request);
    const auto state = WeakState::lock(data);
    if (!state || !state->webFolder) {
        task->fail(PageLoadError::fileDoesNotExist);
        return;
    }
    state->webFolder->start(std::move(task));
}

// Both private schemes count as secure and local: recent WebKitGTK versions
// hand schemes they do not know as secure to other handlers, and local
// addresses cannot be loaded by remote pages.
void registerScheme(const std::shared_ptr<WebWorkspaceView::State>& state, std::string_view name,
                    WebKitURISchemeRequestCallback serve) {
    const std::string scheme(name);
    webkit_web_context_register_uri_scheme(state->context.get(), scheme.c_str(), serve,
                                           WeakState::make(state), WeakState::destroy);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state->context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

// WebKit turns a script's text argument into a string of its own on the
// calling thread, all in one go: a busy workspace's whole document kept the
// window still for a tenth of a second or more. A longer text goes in pieces
// of about this size, one call each, so that the main loop turns between them.
constexpr std::size_t deliveryPieceBytes = 256 * 1024;

// Where the piece of `text` that starts at `from` ends: at most a piece's
// size further, and between two characters, as each piece must be UTF-8 of
// its own.
std::size_t pieceEnd(const StateDocument& text, std::size_t from) {
    if (text.size() - from <= deliveryPieceBytes)
        return text.size();
    std::size_t end = from + deliveryPieceBytes;
    while (end > from && (static_cast<unsigned char>(text.at(end)) & 0xC0) == 0x80)
        --end;
    return end;
}

// One delivery's completion, owned by the asynchronous call.
struct EvaluationCall {
    std::weak_ptr<WebWorkspaceView::State> state;
    PageChannel::Completion done;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EvaluationCall> call(static_cast<EvaluationCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    platform::gio::Error failure(error);
    platform::gio::Ref<JSCValue> answer = platform::gio::Ref<JSCValue>::adopt(value);
    // A view that is gone cancelled its calls; nobody waits for the answer.
    if (!call->state.lock())
        return;
    Evaluation evaluation;
    if (failure) {
        evaluation.outcome = Evaluation::Outcome::failed;
        evaluation.errorDescription = failure->message ? failure->message : "";
    } else if (answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get())) {
        evaluation.outcome = Evaluation::Outcome::accepted;
    } else {
        evaluation.outcome = Evaluation::Outcome::refused;
    }
    call->done(evaluation);
}

// A WebDriver session asks for the view it drives; there is one, the
// workspace's own, and the session gets it without a reference of its own.
WebKitWebView* automatedView(WebKitAutomationSession*, gpointer data) {
    return static_cast<WebWorkspaceView::State*>(data)->view.get();
}

void automationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& state = *static_cast<WebWorkspaceView::State*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state.setup.applicationName.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session lives as long as WebKit keeps it; the handler goes with
    // the view's state, which disconnects everything it connected.
    g_signal_connect(session, "create-web-view", G_CALLBACK(automatedView), &state);
    state.automationSessions.emplace_back(platform::gio::Ref<WebKitAutomationSession>::adopt(
        WEBKIT_AUTOMATION_SESSION(g_object_ref(session))));
    log::info("workspace page: a WebDriver session started");
}

}  // namespace

WebWorkspaceView::State::State(WebWorkspaceTargets targets_, WebWorkspaceSetup setup_)
    : targets(targets_),
      setup(std::move(setup_)),
      container(Gtk::ORIENTATION_VERTICAL),
      cancellable(platform::gio::Ref<GCancellable>::adopt(g_cancellable_new())),
      pages(setup.resolvePage) {
    channel = std::make_unique<PageChannel>(PageChannel::Host{
        [this] { return setup.buildDocument(); },
        [this] { return shownURL(); },
        [this](StateDocument document, PageChannel::Completion done) {
            evaluate(std::move(document), std::move(done));
        },
        [this](const std::string& message) { showFailure(message); },
    });
    dispatcher = std::make_unique<IntentDispatcher>(targets.store, targets.preferences,
                                                    targets.updater, targets.telemetry, *channel);
}

WebWorkspaceView::State::~State() {
    dismantle();
}

void WebWorkspaceView::State::build() {
    context = platform::gio::Ref<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    // Set before the context starts its first web process, as WebKit
    // requires.
    webkit_web_context_set_sandbox_enabled(context.get(),
                                           setup.sandbox == WebSandbox::confined ? TRUE : FALSE);
    // One local page: keep as little in memory as a document viewer does.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    registerScheme(shared_from_this(), GeneralPageSchemeHandler::scheme, servePage);
    registerScheme(shared_from_this(), WebFolderSchemeHandler::scheme, serveWebFolder);
    const bool automated = setup.automation == WebAutomation::allowed;
    if (automated) {
        webkit_web_context_set_automation_allowed(context.get(), TRUE);
        g_signal_connect(context.get(), "automation-started", G_CALLBACK(automationStarted), this);
    }

    content =
        platform::gio::Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    const std::string handler(scripts::handlerName);
    const std::string world(scripts::bridgeWorld);
    webkit_user_content_manager_register_script_message_handler_in_world(
        content.get(), handler.c_str(), world.c_str());
    WebKitUserScript* listener = webkit_user_script_new_for_world(
        scripts::privateWorldListener().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    WebKitUserScript* bridge = webkit_user_script_new(
        scripts::pageWorldBridge().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), listener);
    webkit_user_content_manager_add_script(content.get(), bridge);
    webkit_user_script_unref(listener);
    webkit_user_script_unref(bridge);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_tabs_to_links(settings, TRUE);
    // Pages must not read files or reach other origins; the page loads only
    // what its scheme serves from beside it.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(
        settings, setup.acceleration == HardwareAcceleration::always
                      ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto* widget = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
        "settings", settings, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    view = platform::gio::Ref<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));

    gtk_box_pack_start(GTK_BOX(container.gobj()), widget, TRUE, TRUE, 0);
    gtk_widget_show(widget);

    failureLabel.set_line_wrap(true);
    failureLabel.set_xalign(0);
    failureLabel.set_halign(Gtk::ALIGN_FILL);
    failureLabel.set_valign(Gtk::ALIGN_START);
    failureLabel.set_selectable(true);
    failureLabel.set_margin_top(failureInset);
    failureLabel.set_margin_start(failureInset);
    failureLabel.set_margin_end(failureInset);
    auto labelStyle = Gtk::CssProvider::create();
    labelStyle->load_from_data(failureStyle);
    failureLabel.get_style_context()->add_provider(labelStyle,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    failureLabel.set_no_show_all(true);
    container.pack_start(failureLabel, Gtk::PACK_EXPAND_WIDGET);
    failureLabel.hide();
    buildStallBar();

    surfaceStyle = Gtk::CssProvider::create();
    container.get_style_context()->add_provider(surfaceStyle,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    container.show();

    connectSignals();
}

void WebWorkspaceView::State::attach() {
    channel->attach();
    if (!setup.resources || !std::filesystem::is_directory(*setup.resources)) {
        fail(bundleWithoutResources);
        return;
    }
    const auto index = *setup.resources / "Web" / "index.html";
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(index, ignored)) {
        fail(pageMissing);
        return;
    }
    webFolder = std::make_unique<WebFolderSchemeHandler>(index.parent_path());
    channel->setIndexURL(WebFolderSchemeHandler::address("index.html"));
    // WebKit starts its web process for the first load, which takes longer
    // than finding the compiled rules, and sets up its fonts at the first
    // text it lays out. A document at the page's own address with a line of
    // invisible text in the page's two families starts both now, while the
    // rules are looked up; the page itself loads once they are in place. The
    // document loads nothing, so there is nothing for the rules to hold back.
    webkit_web_view_load_html(view.get(), warmUpDocument, channel->indexURL()->c_str());
    lookUpRules();
}

void WebWorkspaceView::State::dismantle() {
    if (dismantled)
        return;
    dismantled = true;
    attachment.renew();
    stopWatch();
    g_cancellable_cancel(cancellable.get());
    if (view) {
        webkit_web_view_stop_loading(view.get());
        g_signal_handlers_disconnect_by_data(view.get(), this);
    }
    if (context)
        g_signal_handlers_disconnect_by_data(context.get(), this);
    for (const auto& session : automationSessions)
        g_signal_handlers_disconnect_by_data(session.get(), this);
    automationSessions.clear();
    if (content) {
        g_signal_handlers_disconnect_by_data(content.get(), this);
        const std::string handler(scripts::handlerName);
        const std::string world(scripts::bridgeWorld);
        webkit_user_content_manager_unregister_script_message_handler_in_world(
            content.get(), handler.c_str(), world.c_str());
    }
    channel->detach();
    if (view)
        gtk_container_remove(GTK_CONTAINER(container.gobj()), GTK_WIDGET(view.get()));
}

std::optional<std::string> WebWorkspaceView::State::currentURL() const {
    const char* uri = view ? webkit_web_view_get_uri(view.get()) : nullptr;
    if (!uri)
        return std::nullopt;
    return std::string(uri);
}

void WebWorkspaceView::State::evaluate(StateDocument document, PageChannel::Completion done) {
    const core::Generation& load = channel->pageGeneration();
    const auto& part = document.snapshot();
    const bool held = part && pageSnapshot && pageSnapshotLoad == load &&
                      (pageSnapshot == part->text || *pageSnapshot == *part->text);
    // A whole document, once the page accepts it, leaves its snapshot with
    // the page. The call's completion runs only while this state lives.
    auto finished = [this, held, load, snapshot = part ? part->text : nullptr,
                     delivery = watchDelivery(),
                     done = std::move(done)](const Evaluation& evaluation) {
        deliveryEnded(delivery);
        if (!held && evaluation.outcome == Evaluation::Outcome::accepted) {
            pageSnapshot = snapshot;
            pageSnapshotLoad = load;
        }
        done(evaluation);
    };
    const Keep keep = held ? Keep::snapshot : Keep::nothing;
    if (held) {
        deliverPieces(std::make_shared<const StateDocument>(document.withNullSnapshot()), 0, keep,
                      std::move(finished));
        return;
    }
    deliverPieces(std::make_shared<const StateDocument>(std::move(document)), 0, keep,
                  std::move(finished));
}

void WebWorkspaceView::State::deliverPieces(std::shared_ptr<const StateDocument> text,
                                            std::size_t from, Keep keep,
                                            PageChannel::Completion finished) {
    const std::size_t end = pieceEnd(*text, from);
    if (end == text->size()) {
        deliverEnd(text->slice(from, end).c_str(), keep, from > 0 ? Join::yes : Join::no,
                   std::move(finished));
        return;
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "piece",
                          g_variant_new_string(text->slice(from, end).c_str()));
    g_variant_builder_add(&builder, "{sv}", "first", g_variant_new_int32(from == 0 ? 1 : 0));
    const platform::gio::Variant arguments(g_variant_builder_end(&builder));
    // A piece's own answer is not waited for: the calls reach the page in
    // order, and a piece it refused (it was loaded again meanwhile) leaves
    // the last call refused too, which ends the delivery.
    webkit_web_view_call_async_javascript_function(
        view.get(), scripts::pieceBody(), -1, arguments.get(), nullptr /* the page's own world */,
        nullptr, cancellable.get(), evaluated,
        new EvaluationCall{weak_from_this(), [](const Evaluation&) {}});
    // The next piece goes on a later turn of the main loop, so that input and
    // drawing come between, and only to the page that has the start.
    struct NextPiece {
        std::weak_ptr<State> state;
        core::Generation load;
        std::shared_ptr<const StateDocument> text;
        std::size_t from;
        Keep keep;
        PageChannel::Completion finished;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& next = *static_cast<NextPiece*>(data);
            const auto state = next.state.lock();
            if (!state)
                return G_SOURCE_REMOVE;
            if (state->channel->pageGeneration() != next.load) {
                next.finished(Evaluation{Evaluation::Outcome::refused, {}});
                return G_SOURCE_REMOVE;
            }
            state->deliverPieces(std::move(next.text), next.from, next.keep,
                                 std::move(next.finished));
            return G_SOURCE_REMOVE;
        },
        new NextPiece{weak_from_this(), channel->pageGeneration(), std::move(text), end, keep,
                      std::move(finished)},
        [](gpointer data) { delete static_cast<NextPiece*>(data); });
}

void WebWorkspaceView::State::deliverEnd(const char* text, Keep keep, Join join,
                                         PageChannel::Completion finished) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "stateText", g_variant_new_string(text));
    // WebKit takes no boolean among the arguments; a number reads as one.
    g_variant_builder_add(&builder, "{sv}", "keepSnapshot",
                          g_variant_new_int32(keep == Keep::snapshot ? 1 : 0));
    g_variant_builder_add(&builder, "{sv}", "joinPieces",
                          g_variant_new_int32(join == Join::yes ? 1 : 0));
    // WebKit reads the arguments during the call and never takes the
    // floating reference; the variant (and the serialised copy of the whole
    // document that reading it makes) would otherwise stay for good, one per
    // delivery. Held here, it goes when the call returns.
    const platform::gio::Variant arguments(g_variant_builder_end(&builder));
    webkit_web_view_call_async_javascript_function(
        view.get(), scripts::deliveryBody(), -1, arguments.get(),
        nullptr /* the page's own world */, nullptr, cancellable.get(), evaluated,
        new EvaluationCall{weak_from_this(), std::move(finished)});
}

void WebWorkspaceView::State::showFailure(const std::string& message) {
    failure = message;
    failureLabel.set_text(message);
    failureLabel.show();
    if (view)
        gtk_widget_hide(GTK_WIDGET(view.get()));
}

WebWorkspaceView::WebWorkspaceView(WebWorkspaceTargets targets, WebWorkspaceSetup setup)
    : state_(std::make_shared<State>(targets, std::move(setup))) {
    state_->build();
    state_->attach();
}

WebWorkspaceView::~WebWorkspaceView() {
    state_->dismantle();
}

Gtk::Widget& WebWorkspaceView::widget() {
    return state_->container;
}

void WebWorkspaceView::refresh() {
    state_->channel->queueCurrentState();
}

void WebWorkspaceView::setTone(SurfaceTone tone) {
    const auto color = surfaceColor(tone);
    const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(state_->view.get(), &rgba);
    state_->surfaceStyle->load_from_data(
        "box { background-color: rgb(" + std::to_string(color.red) + "," +
        std::to_string(color.green) + "," + std::to_string(color.blue) + "); }");
}

WebKitWebView* WebWorkspaceView::webView() const {
    return state_->view.get();
}

const PageChannel& WebWorkspaceView::channel() const {
    return *state_->channel;
}

std::optional<std::string> WebWorkspaceView::failure() const {
    return state_->failure;
}

std::filesystem::path WebWorkspaceView::standardContentFilterStore() {
    return std::filesystem::path(g_get_user_cache_dir()) / "tessary" / "content-filters";
}

}  // namespace tessary::web
