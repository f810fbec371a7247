// The watch over deliveries: a page that does not return from one in time
// is reported above the page, with a way to reload the interface.

#include <string>
#include <utility>

#include "core/Log.h"
#include "web/WebWorkspaceViewState.h"

namespace tessary::web {

namespace {

using WeakState = platform::gio::WeakBox<WebWorkspaceView::State>;

// A delivery takes a few milliseconds; one that has not ended after this
// long will not end, or not before the user has given up on the window.
constexpr guint stalledAfterSeconds = 5;

constexpr const char* notResponding =
    "The Tessary interface is not responding. Reload the interface to reconnect to the "
    "workspace.";
constexpr const char* reloadLabel = "Reload Interface";
constexpr int reloadResponse = 1;

gboolean stalled(gpointer data) {
    if (const auto state = WeakState::lock(data)) {
        // GLib removes the source once this returns.
        state->deliveryWatch = 0;
        state->deliveryStalled();
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void WebWorkspaceView::State::buildStallBar() {
    stallBar.set_message_type(Gtk::MESSAGE_WARNING);
    stallLabel.set_text(notResponding);
    stallLabel.set_line_wrap(true);
    stallLabel.set_xalign(0);
    stallLabel.show();
    // gtkmm hands the content area out as a plain widget; it is a box.
    gtk_container_add(GTK_CONTAINER(stallBar.get_content_area()->gobj()),
                      GTK_WIDGET(stallLabel.gobj()));
    stallBar.add_button(reloadLabel, reloadResponse);
    // Held by address: the bar is a member and goes with the state.
    stallBar.signal_response().connect([this](int response) {
        if (response == reloadResponse)
            reloadInterface();
    });
    stallBar.set_no_show_all(true);
    container.pack_start(stallBar, Gtk::PACK_SHRINK);
    container.reorder_child(stallBar, 0);
    stallBar.hide();
}

std::uint64_t WebWorkspaceView::State::watchDelivery() {
    // One delivery is on its way at a time; a new one after a reset takes
    // the watch over.
    stopWatch();
    deliveryWatch =
        g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, stalledAfterSeconds, stalled,
                                   WeakState::make(shared_from_this()), WeakState::destroy);
    return ++deliveries;
}

void WebWorkspaceView::State::deliveryEnded(std::uint64_t delivery) {
    // The end of an earlier delivery leaves the watch over a later one.
    if (delivery != deliveries)
        return;
    stopWatch();
    // A slow page that came back is responding again.
    stallBar.hide();
}

void WebWorkspaceView::State::stopWatch() {
    if (deliveryWatch != 0)
        g_source_remove(std::exchange(deliveryWatch, 0));
}

void WebWorkspaceView::State::deliveryStalled() {
    log::warning("workspace page: " + std::string(notResponding) +
                 " A delivery of the workspace state has not ended after " +
                 std::to_string(stalledAfterSeconds) + " seconds.");
    stallBar.show();
}

void WebWorkspaceView::State::reloadInterface() {
    if (!view || dismantled)
        return;
    log::info("workspace page: ending the web process to reload the interface");
    stallBar.hide();
    stopWatch();
    reloading = true;
    channel->restart();
    webkit_web_view_terminate_web_process(view.get());
}

bool WebWorkspaceView::State::reloadAfterEnd(WebKitWebProcessTerminationReason reason) {
    if (!reloading || reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return false;
    reloading = false;
    const auto& index = channel->indexURL();
    if (!index)
        return false;
    // The new web process starts with this load; the page says "ready"
    // again and gets the current document.
    webkit_web_view_load_uri(view.get(), index->c_str());
    return true;
}

}  // namespace tessary::web
