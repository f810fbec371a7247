// Launch at login through the XDG autostart folder.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "TempFolder.h"
#include "platform/AutostartEntry.h"
#include "platform/DesktopExec.h"

namespace tessary {
namespace {

using platform::AutostartEntry;
using platform::LoginItem;
using testing::TempFolder;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

// The program of an Exec value as a desktop reads it: field codes first
// ("%%" is a percent sign), then the quoting.
std::vector<std::string> readExec(const std::string& exec) {
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        expanded += exec[i];
        if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
            ++i;
    }
    gchar** argv = nullptr;
    std::vector<std::string> arguments;
    if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** arg = argv; *arg; ++arg)
            arguments.emplace_back(*arg);
        g_strfreev(argv);
    }
    return arguments;
}

TEST(AutostartEntryTest, ExecValueReadsBackAsTheSameProgramPath) {
    const char* paths[] = {
        "/opt/tessary/tessary-desktop",
        "/home/a user/My Apps/Tessary/tessary-desktop",
        "/tmp/quote\"d/back\\slash/tessary",
        "/tmp/$HOME/`date`/tessary",
        "/tmp/100% sure/tessary",
        "/tmp/it's/tab\there;&|<>*?#()~/tessary",
    };
    for (const std::string path : paths) {
        TempFolder home;
        AutostartEntry entry(home.path() / "autostart", path);
        ASSERT_TRUE(entry.registerItem()) << path;

        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(
            g_key_file_load_from_file(keys, entry.file().c_str(), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        ASSERT_NE(exec, nullptr);
        EXPECT_EQ(readExec(exec), std::vector<std::string>{path}) << exec;
        g_free(exec);
        g_key_file_free(keys);
    }
}

TEST(AutostartEntryTest, TheDesktopCanStartTheAppFromAPathWithSpaces) {
    TempFolder folder;
    const auto programFolder = folder.path() / "My Apps" / "Tessary $1";
    std::filesystem::create_directories(programFolder);
    const auto program = programFolder / "tessary desktop";
    const auto marker = folder.path() / "started";
    writeFile(program, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    AutostartEntry entry(folder.path() / "autostart", program.string());
    ASSERT_TRUE(entry.registerItem());

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.file().c_str());
    ASSERT_NE(info, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        << (error ? error->message : "");
    if (error)
        g_error_free(error);
    g_object_unref(info);
    EXPECT_TRUE(testing::spinUntil([&] { return std::filesystem::exists(marker); }));
}

TEST(AutostartEntryTest, TheWrittenEntryPassesTheDesktopValidator) {
    const char* paths[] = {
        "/usr/lib/tessary/tessary-desktop",
        "/home/a user/My Apps/Tessary/tessary-desktop",
        "/tmp/quote\"d/$HOME/100% sure/back\\slash/tessary",
    };
    for (const std::string path : paths) {
        TempFolder home;
        AutostartEntry entry(home.path() / "autostart", path);
        ASSERT_TRUE(entry.registerItem()) << path;

        const std::string file = entry.file().string();
        const char* argv[] = {"desktop-file-validate", file.c_str(), nullptr};
        gchar* output = nullptr;
        gint status = -1;
        GError* error = nullptr;
        const bool ran =
            g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, &output, nullptr, &status, &error);
        ASSERT_TRUE(ran) << "desktop-file-validate (Debian's desktop-file-utils) is needed: "
                         << (error ? error->message : "");
        // The validator prints nothing for an entry without errors, warnings
        // or hints.
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << path << "\n" << output;
        EXPECT_STREQ(output, "") << path << "\n" << readFile(entry.file());
        g_free(output);
    }
}

TEST(AutostartEntryTest, StatusFollowsTheFileAndItsHiddenKey) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        LoginItem expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, LoginItem::off},
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=/x\n", LoginItem::on},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=/x\nHidden=true\n", LoginItem::off},
        {"not hidden", "[Desktop Entry]\nType=Application\nExec=/x\nHidden=false\n", LoginItem::on},
        {"not a key file", "this is not a desktop entry", LoginItem::off},
    };
    for (const auto& c : cases) {
        TempFolder home;
        AutostartEntry entry(home.path() / "autostart", "/x");
        if (c.contents) {
            std::filesystem::create_directories(home.path() / "autostart");
            writeFile(entry.file(), *c.contents);
        }
        EXPECT_EQ(entry.status(), c.expected) << c.name;
    }
}

TEST(AutostartEntryTest, RegisterAndUnregisterRoundTrip) {
    TempFolder home;
    AutostartEntry entry(home.path() / "config" / "autostart", "/opt/tessary/tessary-desktop");
    EXPECT_EQ(entry.status(), LoginItem::off);

    ASSERT_TRUE(entry.registerItem());
    EXPECT_EQ(entry.file().filename(), "app.tessary.Tessary.desktop");
    EXPECT_EQ(entry.status(), LoginItem::on);
    const auto text = readFile(entry.file());
    EXPECT_NE(text.find("Type=Application"), std::string::npos);
    EXPECT_NE(text.find("Name=Tessary"), std::string::npos);

    ASSERT_TRUE(entry.unregisterItem());
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
    EXPECT_EQ(entry.status(), LoginItem::off);
    EXPECT_TRUE(entry.unregisterItem()) << "removing an absent entry is no failure";
}

TEST(AutostartEntryTest, RegisteringOverAHiddenEntryTurnsItOn) {
    TempFolder home;
    AutostartEntry entry(home.path(), "/opt/tessary/tessary-desktop");
    writeFile(entry.file(), "[Desktop Entry]\nType=Application\nExec=/old\nHidden=true\n");
    ASSERT_TRUE(entry.registerItem());
    EXPECT_EQ(entry.status(), LoginItem::on);
}

TEST(AutostartEntryTest, FailuresDescribeWhatWentWrong) {
    TempFolder home;
    // A file where the autostart folder should be.
    writeFile(home.path() / "autostart", "");
    AutostartEntry blocked(home.path() / "autostart", "/opt/tessary/tessary-desktop");
    const auto added = blocked.registerItem();
    ASSERT_FALSE(added);
    EXPECT_FALSE(added.error().empty());
    EXPECT_EQ(blocked.status(), LoginItem::off);

    AutostartEntry nameless(home.path() / "elsewhere", "");
    EXPECT_FALSE(nameless.registerItem());

    // Something that cannot be removed where the entry should be.
    AutostartEntry stuck(home.path() / "stuck", "/opt/tessary/tessary-desktop");
    std::filesystem::create_directories(stuck.file() / "inside");
    const auto removed = stuck.unregisterItem();
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().find(stuck.file().string()), std::string::npos);
}

}  // namespace
}  // namespace tessary
