// The built bundle at the end of a session: a session manager's question
// ("may the session end?") and a shutdown called off leave the app and its
// engine running; the session's real end (the session manager's EndSession or
// Stop, logind's PrepareForShutdown, SIGTERM) quits it without asking, also
// while the quit question is open.
//
// The session manager (org.gnome.SessionManager with its per-client
// interface) and logind are small fakes that this test offers on its private
// session bus; the app is pointed at that bus for the system bus too.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

constexpr const char* managerName = "org.gnome.SessionManager";
constexpr const char* managerPath = "/org/gnome/SessionManager";
constexpr const char* clientsPath = "/org/gnome/SessionManager/Client";
constexpr std::size_t clientSlots = 4;
constexpr const char* clientInterface = "org.gnome.SessionManager.ClientPrivate";

constexpr const char* managerXML = R"(
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="UnregisterClient">
      <arg type="o" name="client_id" direction="in"/>
    </method>
  </interface>
</node>)";

constexpr const char* clientXML = R"(
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg type="u" name="flags"/></signal>
    <signal name="EndSession"><arg type="u" name="flags"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>)";

// What the session manager saw of its clients. Other programs of the test
// session (the accessibility bus launcher) register too, so each client gets
// a path of its own.
struct Seen {
    std::vector<std::string> clientAppIDs;                          // by client number, from 1
    std::vector<std::pair<std::string, bool>> endSessionResponses;  // client path, answer
    std::vector<std::string> unregistered;

    [[nodiscard]] static std::string pathOf(std::size_t client) {
        return std::string(clientsPath) + std::to_string(client);
    }
    // The path of the one client that registered under `appID`; none when it
    // registered any other number of times.
    [[nodiscard]] std::optional<std::string> clientOf(const std::string& appID) const {
        if (std::count(clientAppIDs.begin(), clientAppIDs.end(), appID) != 1)
            return std::nullopt;
        const auto at = std::find(clientAppIDs.begin(), clientAppIDs.end(), appID);
        return pathOf(static_cast<std::size_t>(at - clientAppIDs.begin()) + 1);
    }
    [[nodiscard]] std::vector<bool> answersOf(const std::string& path) const {
        std::vector<bool> answers;
        for (const auto& [from, ok] : endSessionResponses)
            if (from == path)
                answers.push_back(ok);
        return answers;
    }
};

void managerCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer data) {
    auto& seen = *static_cast<Seen*>(data);
    const std::string name = method;
    if (name == "RegisterClient" && seen.clientAppIDs.size() < clientSlots) {
        const gchar* appID = nullptr;
        g_variant_get(parameters, "(&s&s)", &appID, nullptr);
        seen.clientAppIDs.emplace_back(appID);
        const auto client = Seen::pathOf(seen.clientAppIDs.size());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", client.c_str()));
    } else if (name == "RegisterClient") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.gnome.SessionManager.Error",
                                                   "The test offers no more clients.");
    } else if (name == "UnregisterClient") {
        const gchar* client = nullptr;
        g_variant_get(parameters, "(&o)", &client);
        seen.unregistered.emplace_back(client);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EndSessionResponse") {
        gboolean ok = FALSE;
        g_variant_get(parameters, "(b&s)", &ok, nullptr);
        seen.endSessionResponses.emplace_back(path, ok);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

const GDBusInterfaceVTable managerTable{managerCall, nullptr, nullptr, {}};

// The GNOME session manager and logind, as far as an application meets
// them, on the test's session bus.
class SessionFakes {
  public:
    SessionFakes() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        if (!bus_)
            return;
        exportInterface(managerPath, managerXML);
        for (std::size_t client = 1; client <= clientSlots; ++client)
            exportInterface(Seen::pathOf(client).c_str(), clientXML);
        ready_ = own(managerName) && own("org.freedesktop.login1");
    }
    ~SessionFakes() {
        for (const guint id : owned_)
            g_bus_unown_name(id);
        for (const guint id : registered_)
            g_dbus_connection_unregister_object(bus_, id);
        if (bus_) {
            g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }
    SessionFakes(const SessionFakes&) = delete;
    SessionFakes& operator=(const SessionFakes&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] const Seen& seen() const { return seen_; }

    // The address the app is given for its system bus, where logind lives.
    [[nodiscard]] static std::string busAddress() {
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        return address ? address : "";
    }

    // The app's client, once it registered (exactly once).
    [[nodiscard]] std::optional<std::string> appClient() const {
        return seen_.clientOf("app.tessary.Tessary");
    }

    // A signal of the session manager to the app's client.
    void toApp(const char* signal, GVariant* parameters = nullptr) {
        const auto client = appClient();
        EXPECT_TRUE(client) << "the app registered with the session manager";
        if (!client) {
            if (parameters)
                g_variant_unref(g_variant_ref_sink(parameters));
            return;
        }
        g_dbus_connection_emit_signal(bus_, nullptr, client->c_str(), clientInterface, signal,
                                      parameters, nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

    void prepareForShutdown(bool starting) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForShutdown",
                                      g_variant_new("(b)", starting), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

  private:
    void exportInterface(const char* path, const char* xml) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        if (!node)
            return;
        registered_.push_back(g_dbus_connection_register_object(
            bus_, path, node->interfaces[0], &managerTable, &seen_, nullptr, nullptr));
        g_dbus_node_info_unref(node);
    }

    bool own(const char* name) {
        struct Outcome {
            bool decided = false;
            bool acquired = false;
        } outcome;
        owned_.push_back(g_bus_own_name_on_connection(
            bus_, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto& result = *static_cast<Outcome*>(data);
                result.decided = result.acquired = true;
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<Outcome*>(data)->decided = true;
            },
            &outcome, nullptr));
        // The handlers hold the outcome only until the name is decided.
        waitFor([&] { return outcome.decided; }, 10s);
        return outcome.acquired;
    }

    GDBusConnection* bus_;
    Seen seen_;
    std::vector<guint> registered_;
    std::vector<guint> owned_;
    bool ready_ = false;
};

// A workspace with one general marching, so an asked quit shows the question.
constexpr const char* marchingWorkspace = R"({"snapshot": {"agents": [{
  "id": "general:atlas", "title": "Atlas", "status": "Marching", "kind": "general",
  "psw": {"problem": "p", "solution": "s", "watch": "w"},
  "details": [{"label": "Marching in", "value": "terminal"}],
  "actions": [], "insight": {"itemId": "general:atlas", "activity": "", "thread": []}}]}})";

enum class Question { open, notAsked };

struct Case {
    const char* name;
    // What happens first without ending the session; checked by the case.
    std::function<void(SessionFakes&)> notTheEnd;
    Question question;
    std::function<void(SessionFakes&, Launch&)> end;
    // What the session manager must have heard once the app ended: its
    // answers, and whether the app took its leave (as GTK's own client does
    // when the manager ends it).
    std::vector<bool> endSessionResponses;
    bool unregisters;
};

// Starts the app on a workspace with a marching general, lets the case do
// what must not end it, opens the quit question when the case asks for it,
// ends the session the case's way and sees the app and its engine go.
void runToTheEnd(const Case& c, Screen& screen) {
    SessionFakes fakes;
    ASSERT_TRUE(fakes.ready()) << "the test's session bus is needed for the fakes";
    Home home;
    const auto repo = home.folder("marching");
    std::filesystem::create_directories(repo / ".tessary");
    std::ofstream(repo / ".tessary" / "workspace.json") << marchingWorkspace;

    Launch app(home, {"--repo", repo.string()}, "app.log",
               {{"DBUS_SYSTEM_BUS_ADDRESS", SessionFakes::busAddress()}});
    ASSERT_TRUE(app.started());
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] {
        return (window = screen.shown("Tessary \u2014 marching")).has_value() || app.ended();
    })) << app.output();
    ASSERT_TRUE(window) << "the app ended early: " << app.output();
    ASSERT_TRUE(waitFor([&] { return processesMentioning(repo.string()) >= 2; }));
    // The session manager knows the app once it has started.
    ASSERT_TRUE(waitFor([&] { return fakes.appClient().has_value(); }));

    c.notTheEnd(fakes);
    idleFor(2s);
    ASSERT_FALSE(app.ended()) << app.output();
    EXPECT_GE(processesMentioning(repo.string()), 2) << "the engine must keep running";

    if (c.question == Question::open) {
        screen.pressWithControl(*window, "q");
        ASSERT_TRUE(waitFor([&] { return screen.shownOver(*window).has_value(); })) << app.output();
    }
    c.end(fakes, app);
    ASSERT_TRUE(waitFor([&] { return app.ended(); })) << app.output();
    EXPECT_EQ(app.exitStatus(), 0) << app.output();
    EXPECT_TRUE(waitFor([&] { return processesMentioning(home.path().string()) == 0; }))
        << "the engine must end with the app";
    // What the app said on its way out may still be on the bus.
    const auto answers = [&] { return fakes.seen().answersOf(*fakes.appClient()); };
    waitFor([&] { return answers() == c.endSessionResponses; }, 10s);
    EXPECT_EQ(answers(), c.endSessionResponses);
    const auto& gone = fakes.seen().unregistered;
    EXPECT_EQ(std::count(gone.begin(), gone.end(), *fakes.appClient()), c.unregisters ? 1 : 0);
}

TEST(SessionEnd, OnlyTheRealEndQuitsAndItQuitsWithoutAsking) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    const auto nothing = [](SessionFakes&) {};
    const Case cases[] = {
        {"the session manager asks, the log-out is called off, then the session ends",
         [](SessionFakes& fakes) {
             fakes.toApp("QueryEndSession", g_variant_new("(u)", 0u));
             // The app agrees, so the log-out is not held up by it.
             const auto answers = [&] { return fakes.seen().answersOf(*fakes.appClient()); };
             ASSERT_TRUE(waitFor([&] { return !answers().empty(); }));
             EXPECT_EQ(answers(), std::vector<bool>{true});
             fakes.toApp("CancelEndSession");
         },
         Question::open,
         [](SessionFakes& fakes, Launch&) { fakes.toApp("EndSession", g_variant_new("(u)", 0u)); },
         // The app agreed to the question and to the end, so neither waits
         // for it.
         {true, true},
         true},
        {"the session manager stops the app",
         nothing,
         Question::notAsked,
         [](SessionFakes& fakes, Launch&) { fakes.toApp("Stop"); },
         {},
         true},
        {"a shutdown is called off, then one goes ahead",
         [](SessionFakes& fakes) { fakes.prepareForShutdown(false); },
         Question::open,
         [](SessionFakes& fakes, Launch&) { fakes.prepareForShutdown(true); },
         {},
         false},
        {"the session's processes are asked to stop",
         nothing,
         Question::open,
         [](SessionFakes&, Launch& app) { app.signal(SIGTERM); },
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runToTheEnd(c, screen);
    }
}

// The alert that says the updater could not start runs a loop of its own
// until OK; the app's end closes it, however the end comes. The copy of the
// bundle is set up for updates, and this system's TLS support is hidden
// from it (no GIO modules), which is why its updater cannot start.
TEST(SessionEnd, TheEndClosesTheUpdateAlert) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    struct Ending {
        const char* name;
        std::function<void(SessionFakes&, Launch&)> end;
    };
    const Ending endings[] = {
        {"the session's processes are asked to stop",
         [](SessionFakes&, Launch& app) { app.signal(SIGTERM); }},
        {"the session manager ends the session",
         [](SessionFakes& fakes, Launch&) { fakes.toApp("EndSession", g_variant_new("(u)", 0u)); }},
        {"the quit command", [](SessionFakes&, Launch&) { activateAction("quit"); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        SessionFakes fakes;
        ASSERT_TRUE(fakes.ready()) << "the test's session bus is needed for the fakes";
        Home home;
        const auto repo = home.folder("plain");
        const auto noModules = home.folder("no-gio-modules");
        const auto app = bundleWithInfo(
            home.path() / "Tessary",
            {{"TessaryUpdateFeedURL", "https://updates.invalid/feed.json"},
             {"TessaryUpdatePublicKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}});
        Launch run(home, {"--repo", repo.string()}, "app.log",
                   {{"DBUS_SYSTEM_BUS_ADDRESS", SessionFakes::busAddress()},
                    {"GIO_MODULE_DIR", noModules.string()}},
                   {}, app);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitFor([&] {
            return screen.shown("Tessary update").has_value() || run.ended();
        })) << run.output();
        ASSERT_FALSE(run.ended()) << run.output();
        ASSERT_TRUE(waitFor([&] { return fakes.appClient().has_value(); }));

        ending.end(fakes, run);
        if (!waitFor([&] { return run.ended(); })) {
            ADD_FAILURE() << "the app is still running: " << run.output();
            continue;
        }
        EXPECT_EQ(run.exitStatus(), 0) << run.output();
        EXPECT_TRUE(waitFor([&] { return processesMentioning(home.path().string()) == 0; }))
            << "the engine must end with the app";
    }
}

}  // namespace
}  // namespace tessary::shell
