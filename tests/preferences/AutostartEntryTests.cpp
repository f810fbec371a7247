// Launch at login through the XDG autostart folder.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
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

// Reads the whole file into one string; if the file cannot be opened, the two stream iterators
// compare equal at once and the result is empty.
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
    // Collapses each "%%" to a single "%" by copying the first percent and skipping the second,
    // and passes every other character through; for example "/tmp/100%% sure" becomes "/tmp/100%
    // sure".
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        expanded += exec[i];
        if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
            ++i;
    }
    // g_shell_parse_argv applies shell-style quoting and backslash rules; if parsing fails,
    // nothing is appended and the empty vector never equals a one-element expectation.
    gchar** argv = nullptr;
    std::vector<std::string> arguments;
    if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** arg = argv; *arg; ++arg)
            arguments.emplace_back(*arg);
        g_strfreev(argv);
    }
    return arguments;
}

// Each path holds characters that the Exec quoting has to escape: spaces, quotes, backslashes,
// shell expansions, a percent sign, a tab and shell metacharacters. The test passes only if
// reading back the written Exec value gives exactly one argument equal to the path.
TEST(AutostartEntryTest, ExecValueReadsBackAsTheSameProgramPath) {
    const char* paths[] = {
        "/opt/tessary/tessary-desktop",
        "/home/a user/My Apps/Tessary/tessary-desktop",
        "/tmp/quote\"d/back\\slash/tessary",
        "/tmp/$HOME/`date`/tessary",
        "/tmp/100% sure/tessary",
        "/tmp/it's/tab\there;&|<>*?#()~/tessary",
    };
    // Each path gets its own temporary folder, so an entry left by an earlier iteration cannot
    // affect the next.
    for (const std::string path : paths) {
        TempFolder home;
        AutostartEntry entry(home.path() / "autostart", path);
        ASSERT_TRUE(entry.registerItem()) << path;

        // GKeyFile undoes the key-file layer of escaping when it loads the value, and readExec
        // then undoes the Exec layers, so both layers are checked together.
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

// Runs the entry end to end: GIO parses and launches the Exec line, and the marker file shows the
// program was found even with spaces and "$1" in its folder.
TEST(AutostartEntryTest, TheDesktopCanStartTheAppFromAPathWithSpaces) {
    TempFolder folder;
    const auto programFolder = folder.path() / "My Apps" / "Tessary $1";
    std::filesystem::create_directories(programFolder);
    const auto program = programFolder / "tessary desktop";
    const auto marker = folder.path() / "started";
    // The script only creates the marker; the marker path is single-quoted inside it.
    writeFile(program, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    // owner_all makes the script executable, which g_app_info_launch needs.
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
    // The launch does not wait for the child, so the test polls until the marker appears instead
    // of checking right away.
    EXPECT_TRUE(testing::spinUntil([&] { return std::filesystem::exists(marker); }));
}

// Runs the external validator on entries for plain, spaced and escaped paths; the validator has to
// be found on PATH for the test to run.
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
        // Standard output is captured into output and standard error is discarded, so only what
        // the validator prints to stdout is compared.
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

// A program file the desktop could start, standing in for the app's own.
std::filesystem::path makeProgram(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const auto program = folder / name;
    writeFile(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// Each case writes its contents into a fresh folder and checks status(); it should be on only
// while the file parses, is neither hidden nor switched off, and its Exec program resolves to this
// program.
TEST(AutostartEntryTest, StatusIsOnOnlyWhileTheEntryWouldStartThisProgram) {
    TempFolder home;
    const auto program = makeProgram(home.path() / "My Apps", "tessary 100%");
    const auto other = makeProgram(home.path() / "other", "tessary");
    const auto link = home.path() / "link-to-tessary";
    std::filesystem::create_symlink(program, link);
    // Builds the Exec line the same way for the hand-written cases as for other programs and the
    // symlink, so these cases differ only in what is being tested.
    const std::string exec = "Exec=" + platform::execLine({program.string()}) + "\n";
    const std::string head = "[Desktop Entry]\nType=Application\n";
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        LoginItem expected;
    };
    // By these expectations, only a literal "false" for the GNOME key turns the entry off and an
    // unreadable value still counts as on. Arguments after the program are ignored, a symlink to
    // the program counts as the program, and a missing path, another program or a folder count as
    // off.
    const Case cases[] = {
        {"no file", std::nullopt, LoginItem::off},
        {"plain entry", head + exec, LoginItem::on},
        {"hidden", head + exec + "Hidden=true\n", LoginItem::off},
        {"not hidden", head + exec + "Hidden=false\n", LoginItem::on},
        {"not a key file", "this is not a desktop entry", LoginItem::off},
        // What GNOME's settings write when the user turns it off there.
        {"switched off by GNOME", head + exec + "X-GNOME-Autostart-enabled=false\n",
         LoginItem::off},
        {"switched on by GNOME", head + exec + "X-GNOME-Autostart-enabled=true\n", LoginItem::on},
        {"GNOME's switch unreadable", head + exec + "X-GNOME-Autostart-enabled=maybe\n",
         LoginItem::on},
        {"arguments and field codes after the program",
         head + "Exec=" + platform::execLine({program.string()}) + " --hidden %U\n", LoginItem::on},
        {"the program through a link", head + "Exec=" + platform::execLine({link.string()}) + "\n",
         LoginItem::on},
        // A bundle that has moved since the entry was written.
        {"a program that is gone", head + "Exec=/opt/moved-away/tessary-desktop\n", LoginItem::off},
        {"another program", head + "Exec=" + platform::execLine({other.string()}) + "\n",
         LoginItem::off},
        {"a folder", head + "Exec=" + platform::execLine({home.path().string()}) + "\n",
         LoginItem::off},
        {"no Exec", head, LoginItem::off},
        {"an Exec that does not parse", head + "Exec=\"unclosed\n", LoginItem::off},
    };
    // A fresh config folder is used per case; when there are no contents, the autostart folder is
    // not even created, and that must still read as off.
    for (const auto& c : cases) {
        TempFolder config;
        AutostartEntry entry(config.path() / "autostart", program.string());
        if (c.contents) {
            std::filesystem::create_directories(config.path() / "autostart");
            writeFile(entry.file(), *c.contents);
        }
        EXPECT_EQ(entry.status(), c.expected) << c.name;
    }
}

// Covers the full cycle: off before anything is written, on after registerItem with a file named
// after the app id, and off again after unregisterItem.
TEST(AutostartEntryTest, RegisterAndUnregisterRoundTrip) {
    TempFolder home;
    const auto program = makeProgram(home.path() / "opt", "tessary-desktop");
    AutostartEntry entry(home.path() / "config" / "autostart", program.string());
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
    // unregisterItem on an entry that is already absent must still succeed, so turning the item
    // off twice is harmless.
    EXPECT_TRUE(entry.unregisterItem()) << "removing an absent entry is no failure";
}

// Turning launch at login on writes the entry anew: whatever switched it off
// (Hidden, GNOME's own switch) or pointed it elsewhere is gone, and the rest
// of the user's folder is left alone.
TEST(AutostartEntryTest, RegisteringRewritesAnEntryThatWasOffOrStartedAnotherProgram) {
    TempFolder home;
    const auto program = makeProgram(home.path() / "opt", "tessary-desktop");
    const std::string head = "[Desktop Entry]\nType=Application\n";
    const std::vector<std::string> earlier{
        head + "Exec=" + platform::execLine({program.string()}) + "\nHidden=true\n",
        head + "Exec=" + platform::execLine({program.string()}) +
            "\nX-GNOME-Autostart-enabled=false\n",
        head + "Exec=/opt/moved-away/tessary-desktop\nX-GNOME-Autostart-enabled=true\n",
    };
    // Each earlier text reads as off, whether hidden, switched off by GNOME, or pointing at a
    // moved program. Registering must turn it on while the neighbouring entry stays byte for byte
    // the same.
    for (const auto& text : earlier) {
        TempFolder config;
        // Here the autostart folder is the config folder itself, which TempFolder has already
        // created, so writeFile can place the earlier text before registerItem runs.
        AutostartEntry entry(config.path(), program.string());
        writeFile(entry.file(), text);
        writeFile(config.path() / "someone-else.desktop", head + "Exec=/bin/true\n");
        ASSERT_EQ(entry.status(), LoginItem::off) << text;
        ASSERT_TRUE(entry.registerItem()) << text;
        EXPECT_EQ(entry.status(), LoginItem::on) << text;
        EXPECT_EQ(readFile(config.path() / "someone-else.desktop"), head + "Exec=/bin/true\n");
    }
}

TEST(AutostartEntryTest, FailuresDescribeWhatWentWrong) {
    TempFolder home;
    // A file where the autostart folder should be.
    writeFile(home.path() / "autostart", "");
    // A plain file named autostart stands where the folder should be, so registerItem must fail
    // with a non-empty message and leave status off.
    AutostartEntry blocked(home.path() / "autostart", "/opt/tessary/tessary-desktop");
    const auto added = blocked.registerItem();
    ASSERT_FALSE(added);
    EXPECT_FALSE(added.error().empty());
    EXPECT_EQ(blocked.status(), LoginItem::off);

    // An empty program path must also be refused by registerItem.
    AutostartEntry nameless(home.path() / "elsewhere", "");
    EXPECT_FALSE(nameless.registerItem());

    // Something that cannot be removed where the entry should be.
    AutostartEntry stuck(home.path() / "stuck", "/opt/tessary/tessary-desktop");
    // A non-empty directory sitting at the entry's file path makes removal fail, and the error
    // message must name that path.
    std::filesystem::create_directories(stuck.file() / "inside");
    const auto removed = stuck.unregisterItem();
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().find(stuck.file().string()), std::string::npos);
}

}  // namespace
}  // namespace tessary
