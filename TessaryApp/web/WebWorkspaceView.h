#pragma once

// The main window's content: a WebKitGTK web view showing the workspace page,
// and the label that replaces it when something fails.
//
// The view loads Web/index.html from the bundle's resources, served under the
// app's own tessary-app scheme that reads only inside the Web folder, under
// content rules that let only local resources load, serves generals' pages
// under the tessary-page scheme, decides every navigation (links followed out of the
// page go to the browser through the store), carries the page channel that
// delivers the state document, and turns the page's messages into intents for
// the store, the preferences, the updater and the telemetry switch.
//
//     web::WebWorkspaceView view(targets, setup);
//     window.add(view.widget());
//     coalescer.observe(store.willChange);   // ... then view.refresh() once per turn
//
// Main thread only. Destroying the view stops the page, drops every answer
// still on its way and leaves the shared objects alone.

#include <gtkmm/widget.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"
#include "web/GeneralPageSchemeHandler.h"
#include "web/IntentTargets.h"
#include "web/PageChannel.h"
#include "web/WebWorkspaceState.h"
#include "web/WebWorkspaceViewSurface.h"

namespace tessary::web {

// What the page's intents act on; the view holds them without owning them.
struct WebWorkspaceTargets {
    IntentStore& store;
    IntentPreferences& preferences;
    IntentUpdater& updater;
    IntentTelemetry& telemetry;
};

// How WebKit draws the page: composited with OpenGL, or in software. The
// page is text, lists and a few colours; drawn in software it takes less
// memory, settles sooner and scrolls as smoothly where OpenGL is itself
// software (llvmpipe, virtual machines, remote desktops). A real GPU would
// take the compositing off the processor; the switch is TESSARY_HARDWARE_
// ACCELERATION=always (see TessaryApp.cpp).
enum class HardwareAcceleration { never, always };

// Whether a WebDriver server may drive the view. With `allowed` the web
// context accepts WebKit's automation sessions and hands each one this very
// view, marked as controlled by automation (WebKit then refuses automation
// for any other view); everything else, the page, its channel and the rules,
// stays as it is. Only the command line's "--automation" turns it on.
enum class WebAutomation { off, allowed };

// Whether WebKit's web process, which runs the page's and the generals'
// pages' scripts and lays out engine text, runs inside WebKitGTK's
// bubblewrap sandbox: no access to the user's files, no network of its own,
// a filtered session bus. The page and the generals' pages are read by this
// process and handed over through the app's schemes, so the sandbox needs no
// folder of the app's. `unconfined` is for systems where the sandbox cannot
// start (see platform/WebSandboxProbe.h).
enum class WebSandbox { unconfined, confined };

struct WebWorkspaceSetup {
    // The bundle's resources folder (holding Web/index.html); nothing when
    // the bundle has none.
    std::optional<std::filesystem::path> resources;
    // Where the compiled content rules are kept between launches.
    std::filesystem::path contentFilterStore;
    // The current state document, or the text to show when it cannot be made.
    std::function<Result<StateDocument>()> buildDocument;
    // The file URL of a general's page, or nothing.
    GeneralPageSchemeHandler::Resolver resolvePage;
    HardwareAcceleration acceleration = HardwareAcceleration::never;
    WebAutomation automation = WebAutomation::off;
    // The name a WebDriver session reports as its browser.
    std::string applicationName = "Tessary";
    WebSandbox sandbox = WebSandbox::confined;
};

class WebWorkspaceView {
  public:
    WebWorkspaceView(WebWorkspaceTargets targets, WebWorkspaceSetup setup);
    ~WebWorkspaceView();
    WebWorkspaceView(const WebWorkspaceView&) = delete;
    WebWorkspaceView& operator=(const WebWorkspaceView&) = delete;

    // The container to put in the window.
    [[nodiscard]] Gtk::Widget& widget();

    // Builds the current document and delivers it when it changed; call it
    // after changes of the shared objects (once per main-loop turn is enough).
    void refresh();

    // Paints the surface behind the page for the light or dark look.
    void setTone(SurfaceTone tone);

    [[nodiscard]] WebKitWebView* webView() const;
    [[nodiscard]] const PageChannel& channel() const;
    // The message shown in place of the page, once something failed.
    [[nodiscard]] std::optional<std::string> failure() const;

    // The default folder for compiled content rules:
    // $XDG_CACHE_HOME/tessary/content-filters.
    [[nodiscard]] static std::filesystem::path standardContentFilterStore();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::web
