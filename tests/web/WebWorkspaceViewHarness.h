#pragma once

// What the web view tests share: a display check, a main-loop wait with a
// generous deadline, a page folder in a temporary bundle, recorders for the
// objects the page's intents reach, and script evaluation in the page.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/WebSandboxProbe.h"
#include "web/IntentTargets.h"
#include "web/WebWorkspaceView.h"

namespace tessary::web::testing {

using Log = std::vector<std::string>;

// GTK needs a display; the test script runs ctest under Xvfb.
inline bool haveDisplay() {
    static const bool ready = [] {
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ready;
}

// Runs the main loop until the condition holds or the deadline passes. The
// deadline only keeps a broken test from hanging; WebKit starts processes, so
// it is long.
inline bool runUntil(const std::function<bool()>& condition,
                     std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

inline bool contains(const Log& log, const std::string& entry) {
    for (const auto& line : log)
        if (line == entry)
            return true;
    return false;
}

struct RecordingStore : IntentStore {
    explicit RecordingStore(Log& log) : log(log) {}
    const model::DesktopSnapshot* snapshot() const override { return nullptr; }
    std::optional<std::string> selectedID() const override { return std::nullopt; }
    model::WorkspaceSection section() const override { return model::WorkspaceSection::work; }
    std::optional<model::DesktopAction> pendingAction() const override { return std::nullopt; }
    std::optional<std::string> repository() const override { return std::nullopt; }
    std::optional<std::string> error() const override { return std::nullopt; }
    void setSelectedID(const std::string&) override {}
    void setSection(model::WorkspaceSection section) override {
        log.push_back("section " + std::string(model::sectionText(section)));
    }
    void clearPendingAction() override {}
    void setActionText(const std::string&) override {}
    void clearError() override {}
    void clearErrorSource() override {}
    void clearNotice() override { log.push_back("dismissNotice"); }
    void requestAction(const model::DesktopAction&, const std::optional<std::string>&) override {}
    void submitAction() override {}
    void openProject(const std::string&) override {}
    void closeProject(const std::string&) override {}
    void openURL(const std::string& url) override { log.push_back("openURL " + url); }
    void openGeneralPage(const std::string&) override {}
    void openGeneralDoctrine(const std::string&, bool) override {}
    void resizeWorkspace(const std::string&, double) override {}
    void markLogsSeen(const std::string&, const std::string&) override {}
    void setSetupVisibility(bool, const std::string&) override {}
    void chooseRepository() override {}
    void chooseRepositoryForNewWindow() override {}
    void connect(const std::string&) override {}
    void startRefresh() override { log.push_back("refresh"); }
    Log& log;
};

struct IdlePreferences : IntentPreferences {
    bool isLive() const override { return false; }
    void setLaunchAtLogin(bool) override {}
    void setMenuEntry(bool) override {}
    void dismissMenuEntryOffer() override {}
    void setNotifications(bool) override {}
    void setShowInMenuBar(bool) override {}
    void setShowInDock(bool) override {}
    void setAppearance(platform::Appearance) override {}
    void openNotificationSettings() override {}
    void openLoginItemsSettings() override {}
};

struct IdleUpdater : IntentUpdater {
    bool isConfigured() const override { return false; }
    bool hasAvailableUpdate() const override { return false; }
    void installUpdate(const std::string&) override {}
    void checkForUpdates() override {}
    void setAutomaticallyChecksForUpdates(bool) override {}
};

struct IdleTelemetry : IntentTelemetry {
    void setEnabled(bool) override {}
};

// A bundle's resources folder with a page written by the test, a web view on
// it in a shown window, and a log of what the page's intents asked for.
class PageHarness {
  public:
    // Writes Web/index.html (unless the text is empty) and any other files,
    // as paths relative to the resources folder.
    explicit PageHarness(const std::string& index,
                         std::vector<std::pair<std::string, std::string>> files = {}) {
        if (!index.empty())
            folder.write("Resources/Web/index.html", index);
        for (const auto& [path, contents] : files)
            folder.write("Resources/" + path, contents);
    }

    void open(std::optional<std::filesystem::path> resources) {
        view = std::make_unique<WebWorkspaceView>(
            WebWorkspaceTargets{store, preferences, updater, telemetry},
            WebWorkspaceSetup{std::move(resources), folder.path() / "filters",
                              [this]() -> Result<StateDocument> {
                                  return StateDocument::around(
                                      document, snapshotIn ? snapshotIn(document) : std::nullopt);
                              },
                              [this](const std::string& name) -> std::optional<std::string> {
                                  const auto found = pages.find(name);
                                  if (found == pages.end())
                                      return std::nullopt;
                                  return found->second;
                              },
                              HardwareAcceleration::never, automation, "Tessary", sandbox});
        window.set_default_size(800, 600);
        window.add(view->widget());
        window.show();
    }
    void open() { open(folder.path() / "Resources"); }

    // Set before open(): whether the view accepts WebDriver sessions.
    WebAutomation automation = WebAutomation::off;
    // Set before open(): the tests run the page in WebKit's sandbox wherever
    // it can start, as the app does.
    WebSandbox sandbox = sandboxHere();

    static WebSandbox sandboxHere() {
        static const WebSandbox here =
            platform::probeWebSandbox() ? WebSandbox::confined : WebSandbox::unconfined;
        return here;
    }

    // A file served as the page of a general.
    void addPage(const std::string& name, const std::string& relative,
                 const std::optional<std::string>& contents) {
        const auto file = folder.path() / relative;
        if (contents)
            folder.write(relative, *contents);
        pages[name] = TempFolder::url(file);
    }

    bool waitForReady() {
        return runUntil([this] { return view->channel().isReady(); });
    }
    bool waitForLog(const std::string& entry) {
        return runUntil([&] { return contains(log, entry); });
    }

    // The JSON text of a script's result in the page's world, or nothing when
    // the script failed.
    std::optional<std::string> evaluate(const std::string& script) {
        // Shared with the callback, which may run after a wait gave up.
        struct Outcome {
            bool done = false;
            std::optional<std::string> json;
        };
        auto outcome = std::make_shared<Outcome>();
        webkit_web_view_evaluate_javascript(
            view->webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Outcome>> box(
                    static_cast<std::shared_ptr<Outcome>*>(data));
                auto& out = **box;
                out.done = true;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, nullptr);
                if (!value)
                    return;
                if (char* json = jsc_value_to_json(value, 0)) {
                    out.json = json;
                    g_free(json);
                }
                g_object_unref(value);
            },
            new std::shared_ptr<Outcome>(outcome));
        if (!runUntil([&] { return outcome->done; }))
            return std::nullopt;
        return outcome->json;
    }

    [[nodiscard]] std::string url() const {
        const char* uri = webkit_web_view_get_uri(view->webView());
        return uri ? uri : "";
    }

    TempFolder folder;
    Log log;
    RecordingStore store{log};
    IdlePreferences preferences;
    IdleUpdater updater;
    IdleTelemetry telemetry;
    std::string document = R"({"n":1})";
    // Where the snapshot lies in a document; unset, the view never knows.
    std::function<std::optional<SnapshotPart>(const std::string&)> snapshotIn;
    std::map<std::string, std::string> pages;
    Gtk::Window window;
    std::unique_ptr<WebWorkspaceView> view;
};

}  // namespace tessary::web::testing
