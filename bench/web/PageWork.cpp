// The workspace page's own work per document, inside WebKitGTK: the built page
// is loaded in a web view with the app's settings, and documents made from one
// engine reply go to it through the app's own delivery script, timed by the
// page's clock around the call and the style and layout it forces. Three
// kinds of document, as the app sends them:
//
// - first: the first document, into the empty page;
// - snapshot: a new snapshot in which one item's status changed (the whole
//   snapshot text goes, and the page reads it);
// - click: the selection moved, the snapshot the page holds is kept (what a
//   click on a row costs the page).
//
// Each line of output is one kind: the median and the range of the work in
// milliseconds (the delivery call, then the call with the style and layout
// it leaves). Nothing here is a pass or a fail.
//
//     tessary-page-work WEB_FOLDER REPLY_FILE [RUNS]
//
// REPLY_FILE holds one reply line of the engine's "snapshot" method.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/Codec.h"
#include "web/WebWorkspaceState.h"
#include "web/WebWorkspaceViewScripts.h"

namespace {

namespace fs = std::filesystem;
using tessary::web::WebWorkspaceState;

struct Harness {
    fs::path web;
    WebKitWebView* view = nullptr;
    GMainLoop* loop = nullptr;
    bool ready = false;
};

const char* contentType(const fs::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"},   {".js", "text/javascript"}, {".css", "text/css"},
        {".woff2", "font/woff2"}, {".svg", "image/svg+xml"},
    };
    for (const auto& [extension, type] : types)
        if (file.extension() == extension)
            return type;
    return "application/octet-stream";
}

// Serves the page's folder as the app's scheme does, without its checks:
// this program loads only the build's own page.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& harness = *static_cast<Harness*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    const fs::path file = harness.web / path.substr(1);
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length),
                                     contentType(file));
    g_object_unref(stream);
}

void messageReceived(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    auto& harness = *static_cast<Harness*>(data);
    // The page's first message is "ready"; nothing else is sent before a document.
    if (!harness.ready) {
        harness.ready = true;
        g_main_loop_quit(harness.loop);
    }
}

struct Timing {
    double call = -1;
    double layout = -1;
};

struct Pending {
    Harness* harness;
    Timing timing;
};

void delivered(GObject* source, GAsyncResult* result, gpointer data) {
    auto& pending = *static_cast<Pending*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (error) {
        std::fprintf(stderr, "page-work: the delivery failed: %s\n", error->message);
        g_error_free(error);
    } else if (value && jsc_value_is_array(value)) {
        JSCValue* call = jsc_value_object_get_property_at_index(value, 0);
        JSCValue* layout = jsc_value_object_get_property_at_index(value, 1);
        pending.timing = {jsc_value_to_double(call), jsc_value_to_double(layout)};
        g_object_unref(call);
        g_object_unref(layout);
    }
    if (value)
        g_object_unref(value);
    g_main_loop_quit(pending.harness->loop);
}

// The app's delivery script inside a timed wrapper. The page draws inside the
// call; reading the body's size makes WebKit do the style and layout the
// drawing left, and the wait for the next frame and a turn after it lets the
// frame be painted and the page's effects run before the next document.
std::string timedDelivery() {
    std::string script = "const deliver = () => { ";
    script += tessary::web::scripts::deliveryBody();
    script +=
        " }; "
        "const start = performance.now(); "
        "if (deliver() !== true) throw new Error('the page refused the document'); "
        "const called = performance.now(); "
        "void document.body.getBoundingClientRect().height; "
        "const laidOut = performance.now(); "
        "await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))); "
        "return [called - start, laidOut - start];";
    return script;
}

Timing deliver(Harness& harness, const std::string& document, bool keepSnapshot) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "stateText", g_variant_new_string(document.c_str()));
    g_variant_builder_add(&builder, "{sv}", "keepSnapshot",
                          g_variant_new_int32(keepSnapshot ? 1 : 0));
    // The whole text in one call: the page's work is timed, not the pieces
    // the app cuts a long text into to keep its own main thread free.
    g_variant_builder_add(&builder, "{sv}", "joinPieces", g_variant_new_int32(0));
    GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
    static const std::string script = timedDelivery();
    Pending pending{&harness, {}};
    webkit_web_view_call_async_javascript_function(harness.view, script.c_str(), -1, arguments,
                                                   nullptr, nullptr, nullptr, delivered, &pending);
    g_variant_unref(arguments);
    g_main_loop_run(harness.loop);
    return pending.timing;
}

std::string documentFor(const tessary::model::DesktopSnapshot& snapshot,
                        const std::string& selected) {
    WebWorkspaceState state;
    state.snapshot = snapshot;
    state.repository = snapshot.repo.root;
    state.isConnected = true;
    if (!selected.empty())
        state.selectedID = selected;
    return state.jsonData().value();
}

// The document with its snapshot's text replaced by null, as the app sends
// it when the page holds the snapshot already.
std::string withoutSnapshot(const WebWorkspaceState& state) {
    return state.jsonData(std::nullopt).value();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void print(const char* kind, std::size_t bytes, const std::vector<Timing>& timings) {
    std::vector<double> calls, layouts;
    for (const auto& timing : timings) {
        calls.push_back(timing.call);
        layouts.push_back(timing.layout);
    }
    std::printf(
        "%s %zu bytes: call %.1f [%.1f-%.1f] ms, with style and layout %.1f [%.1f-%.1f] ms\n", kind,
        bytes, median(calls), *std::min_element(calls.begin(), calls.end()),
        *std::max_element(calls.begin(), calls.end()), median(layouts),
        *std::min_element(layouts.begin(), layouts.end()),
        *std::max_element(layouts.begin(), layouts.end()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: tessary-page-work WEB_FOLDER REPLY_FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 10;
    std::ifstream input(argv[2]);
    std::stringstream line;
    line << input.rdbuf();
    auto reply = tessary::model::decodeResponseLine(line.str());
    if (!reply || !reply->snapshot) {
        std::fprintf(stderr, "page-work: %s is not a snapshot reply\n", argv[2]);
        return 2;
    }
    const auto& snapshot = *reply->snapshot;
    std::vector<std::string> ids;
    for (const auto& item : snapshot.agents)
        ids.push_back(item.id);
    for (const auto& item : snapshot.humans)
        ids.push_back(item.id);
    if (ids.size() < 2) {
        std::fprintf(stderr, "page-work: the snapshot needs two items or more\n");
        return 2;
    }

    Harness harness{fs::absolute(argv[1]), nullptr, g_main_loop_new(nullptr, FALSE)};
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "tessary-app", serve, &harness, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tessary-app");
    webkit_security_manager_register_uri_scheme_as_local(security, "tessary-app");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::tessary", G_CALLBACK(messageReceived),
                     &harness);
    webkit_user_content_manager_register_script_message_handler(content, "tessary");
    WebKitSettings* settings = webkit_settings_new();
    // The app's policy: the page is drawn in software.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                "user-content-manager", content, "settings", settings, nullptr));
    harness.view = WEBKIT_WEB_VIEW(view);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 880);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(harness.view, "tessary-app://workspace/index.html");
    g_main_loop_run(harness.loop);

    // Two snapshots that differ in one item's status, delivered in turn so
    // each is new to the page.
    auto changed = snapshot;
    if (!changed.agents.empty())
        changed.agents.front().status += " (changed)";
    else
        changed.humans.front().status += " (changed)";
    const std::string documents[2] = {documentFor(snapshot, ids[0]), documentFor(changed, ids[0])};

    print("first", documents[0].size(), {deliver(harness, documents[0], false)});
    std::vector<Timing> snapshots;
    for (int run = 0; run < runs; ++run)
        snapshots.push_back(deliver(harness, documents[(run + 1) % 2], false));
    print("snapshot", documents[0].size(), snapshots);

    std::vector<Timing> clicks;
    WebWorkspaceState state;
    state.repository = snapshot.repo.root;
    state.isConnected = true;
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
        state.selectedID = ids[(run + 1) % 2];
        const std::string rest = withoutSnapshot(state);
        bytes = rest.size();
        clicks.push_back(deliver(harness, rest, true));
    }
    print("click", bytes, clicks);

    gtk_widget_destroy(window);
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);
    g_main_loop_unref(harness.loop);
    return 0;
}
