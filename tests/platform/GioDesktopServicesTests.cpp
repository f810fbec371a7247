// The desktop services as far as they work without a desktop: lookups that
// find nothing, files that do not exist, new instances and terminals started
// from fake programs, and the file manager reached over a private bus.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "LogCapture.h"
#include "TestFolder.h"
#include "platform/GioDesktopServices.h"

namespace tessary::platform {
namespace {

using testing::TestFolder;

// Runs the main context until done() or until a generous deadline, for
// programs that start detached and for D-Bus replies. This is a wait for an
// outcome, not a measure of speed.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(5000);
    }
    return true;
}

// A fake program that writes its arguments, each ended by a NUL byte, to
// record (through a temporary file, so a reader never sees half of it).
void writeRecorder(const std::string& program, const std::string& record) {
    testing::writeScript(program, "printf '%s\\0' \"$@\" > '" + record + ".tmp' && mv '" + record +
                                      ".tmp' '" + record + "'");
}

std::vector<std::string> recordedArguments(const std::string& record) {
    const std::string text = testing::readText(record);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end = text.find('\0'); end != std::string::npos;
         end = text.find('\0', start)) {
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

GioDesktopServices::Environment environmentWith(std::string self, std::string path) {
    GioDesktopServices::Environment environment;
    environment.selfExecutable = std::move(self);
    environment.terminals.path = std::move(path);
    return environment;
}

TEST(GioDesktopServices, NoApplicationHandlesAMadeUpScheme) {
    GioDesktopServices services;
    EXPECT_FALSE(services.hasApplicationForScheme("tessary-test-no-such-scheme"));
}

TEST(GioDesktopServices, OpeningWhatCannotBeOpenedFailsWithItsName) {
    TestFolder folder;
    GioDesktopServices services;
    struct Case {
        std::function<Status()> open;
        std::string named;
    };
    const std::string missing = folder / "no such file.txt";
    const std::vector<Case> cases{
        {[&] { return services.openFile(missing); }, missing},
        {[&] { return services.openFile("relative/file.txt"); }, "relative/file.txt"},
        {[&] { return services.revealFile(missing); }, missing},
        {[&] { return services.openURI("tessary-test-no-such-scheme://x"); },
         "tessary-test-no-such-scheme://x"},
    };
    for (const auto& c : cases) {
        const auto opened = c.open();
        ASSERT_FALSE(opened) << c.named;
        EXPECT_NE(opened.error().find(c.named), std::string::npos) << opened.error();
    }
}

TEST(GioDesktopServices, AFailedLinkIsLoggedByItsSchemeAlone) {
    // The rest of a link may carry a sign-in code.
    tessary::testing::LogCapture log;
    GioDesktopServices services;
    ASSERT_FALSE(services.openURI("tessary-test-no-such-scheme://host/sign-in?code=A1B2-C3D4"));
    EXPECT_TRUE(log.has(G_LOG_LEVEL_WARNING, "opening a tessary-test-no-such-scheme link failed"))
        << log.text();
    EXPECT_FALSE(log.anyLineHolds("A1B2-C3D4")) << log.text();
    EXPECT_FALSE(log.anyLineHolds("sign-in")) << log.text();
}

TEST(GioDesktopServices, AnotherInstanceStartsOnTheFolder) {
    TestFolder folder;
    const std::string record = folder / "record";
    writeRecorder(folder / "tessary-desktop", record);
    GioDesktopServices services(environmentWith(folder / "tessary-desktop", ""));

    ASSERT_TRUE(services.launchInstance("/home/me/my project 'two'"));
    ASSERT_TRUE(waitUntil([&] { return g_file_test(record.c_str(), G_FILE_TEST_EXISTS); }));
    EXPECT_EQ(recordedArguments(record),
              (std::vector<std::string>{"--repo", "/home/me/my project 'two'"}));
}

TEST(GioDesktopServices, WithoutItsOwnProgramNoInstanceIsStarted) {
    GioDesktopServices services(environmentWith("", ""));
    EXPECT_FALSE(services.launchInstance("/home/me/project"));
}

TEST(GioDesktopServices, TheScriptRunsInTheTerminalFoundOnPath) {
    TestFolder folder;
    const std::string record = folder / "record";
    std::filesystem::create_directory(folder / "bin");
    writeRecorder(folder / "bin/gnome-terminal", record);
    writeRecorder(folder / "bin/xterm", record + ".xterm");
    GioDesktopServices services(environmentWith("", folder / "bin"));

    ASSERT_TRUE(services.openInTerminal("/tmp/tessary-login-X/Tessary.command", {}));
    ASSERT_TRUE(waitUntil([&] { return g_file_test(record.c_str(), G_FILE_TEST_EXISTS); }));
    EXPECT_EQ(recordedArguments(record),
              (std::vector<std::string>{"--", "/bin/sh", "/tmp/tessary-login-X/Tessary.command"}));
    EXPECT_FALSE(g_file_test((record + ".xterm").c_str(), G_FILE_TEST_EXISTS));
}

// The terminal runs the script through /bin/sh, so a script that may not be
// executed (as on a temporary folder mounted noexec) still runs; and a
// terminal that cannot start, or ends at once with a failure, is reported.
TEST(GioDesktopServices, TheTerminalRunsTheScriptWithTheShellAndItsFailuresAreReported) {
    struct Case {
        const char* name;
        std::string terminal;  // the fake terminal's text; it is installed as xterm
        bool startsAtAll;
        bool scriptRuns;
        std::optional<std::string> failure;  // what the late report says, in part
    };
    const std::vector<Case> cases{
        // "-e" comes first; the rest is the command, as xterm runs it.
        {"a terminal that runs the command", "#!/bin/sh\nshift\nexec \"$@\"\n", true, true,
         std::nullopt},
        {"a terminal that ends with a failure", "#!/bin/sh\nexit 3\n", true, false,
         "exited with code 3"},
        {"a terminal that is killed", "#!/bin/sh\nkill -TERM $$\n", true, false, "killed"},
        {"a terminal that cannot be executed", "#!/nonexistent/interpreter\n", false, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        std::filesystem::create_directory(folder / "bin");
        const std::string terminal = folder / "bin/xterm";
        testing::writeText(terminal, c.terminal);
        std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
        const std::string marker = folder / "ran";
        const std::string script = folder / "Tessary.command";
        testing::writeText(script, "touch '" + marker + "'\n");
        // Readable, not executable: only a shell reading it can run it.
        std::filesystem::permissions(
            script, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        GioDesktopServices services(environmentWith("", folder / "bin"));

        std::vector<std::string> failures;
        const auto opened =
            services.openInTerminal(script, [&](std::string text) { failures.push_back(text); });
        if (!c.startsAtAll) {
            ASSERT_FALSE(opened) << c.name;
            EXPECT_NE(opened.error().find(terminal), std::string::npos) << opened.error();
            continue;
        }
        ASSERT_TRUE(opened) << c.name << ": " << opened.error();
        if (c.scriptRuns) {
            ASSERT_TRUE(waitUntil([&] { return g_file_test(marker.c_str(), G_FILE_TEST_EXISTS); }))
                << c.name;
        }
        if (c.failure) {
            ASSERT_TRUE(waitUntil([&] { return !failures.empty(); })) << c.name;
            EXPECT_NE(failures.front().find(terminal), std::string::npos) << failures.front();
            EXPECT_NE(failures.front().find(*c.failure), std::string::npos) << failures.front();
        } else {
            // The terminal's end is seen on the main loop; give it a moment to
            // arrive and show that it reports nothing.
            waitUntil([&] { return !failures.empty(); }, std::chrono::milliseconds(500));
            EXPECT_TRUE(failures.empty()) << c.name << ": " << failures.front();
        }
    }
}

TEST(GioDesktopServices, WithoutATerminalTheUserIsToldWhatToDo) {
    TestFolder folder;
    GioDesktopServices services(environmentWith("", folder.path()));
    const auto opened = services.openInTerminal("/tmp/script", {});
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("No terminal program was found"), std::string::npos);
}

// A file manager on a private session bus that records what it was asked
// to show.
class FakeFileManager {
  public:
    explicit FakeFileManager(const char* address) {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection_ == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        static const char* xml =
            "<node><interface name='org.freedesktop.FileManager1'>"
            "<method name='ShowItems'><arg type='as' direction='in'/>"
            "<arg type='s' direction='in'/></method></interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeFileManager::handle, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection_, "/org/freedesktop/FileManager1", info_->interfaces[0], &vtable, this,
            nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;
    ~FakeFileManager() {
        if (connection_ != nullptr) {
            g_dbus_connection_unregister_object(connection_, registration_);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (info_ != nullptr) {
            g_dbus_node_info_unref(info_);
        }
    }

    std::vector<std::string> shown;

  private:
    static void handle(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer self) {
        auto* manager = static_cast<FakeFileManager*>(self);
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) {
                manager->shown.emplace_back(uri);
            }
            g_variant_iter_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
};

TEST(GioDesktopServices, RevealingAFileAsksTheFileManagerToShowIt) {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    {
        TestFolder folder;
        const std::string file = folder / "agent.md";
        testing::writeText(file, "doctrine");
        FakeFileManager manager(g_test_dbus_get_bus_address(bus));
        GioDesktopServices services;

        ASSERT_TRUE(services.revealFile(file));
        ASSERT_TRUE(waitUntil([&] { return !manager.shown.empty(); }));
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
        g_free(uri);
        // Let the reply reach the services' completion before the bus goes.
        for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn) {
            g_main_context_iteration(nullptr, FALSE);
        }
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

}  // namespace
}  // namespace tessary::platform
