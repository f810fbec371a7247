// The portable bundle's own menu entry, written into a real temporary
// XDG_DATA_HOME and read back the way the desktop reads it.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "TestFolder.h"
#include "platform/UserMenuEntry.h"

namespace tessary::platform {
namespace {

using testing::readText;
using testing::TestFolder;
using testing::writeScript;
using testing::writeText;

namespace fs = std::filesystem;

const fs::path sourceResources = fs::path(TESSARY_SOURCE_DIR) / "Resources";

// Every regular file under `root` with its contents.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = readText(entry.path().string());
    return files;
}

// A bundle folder whose program exists, so the entry's TryExec finds it.
fs::path makeBundle(const fs::path& folder) {
    fs::create_directories(folder);
    writeScript((folder / "tessary-desktop").string(), "exit 0");
    return folder;
}

// What desktop-file-validate says about the file; empty when it accepts it.
std::string validatorReport(const fs::path& file) {
    gchar* quoted = g_shell_quote(file.c_str());
    const std::string command = "desktop-file-validate " + std::string(quoted);
    g_free(quoted);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_command_line_sync(command.c_str(), &out, &err, &status, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return "could not run desktop-file-validate: " + message;
    }
    std::string report = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    if (!g_spawn_check_wait_status(status, nullptr) && report.empty())
        report = "desktop-file-validate failed";
    return report;
}

mode_t modeOf(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(UserMenuEntry, AddsAnEntryThatStartsTheBundleAndRemovesExactlyWhatItAdded) {
    // Bundle folders whose paths need the desktop entry's quoting.
    const char* const bundleNames[] = {
        "Tessary",
        "My Apps/Tessary",
        "odd $HOME \"quoted\" `tick` 100% back\\slash/Tessary",
    };
    for (const char* name : bundleNames) {
        SCOPED_TRACE(name);
        TestFolder folder;
        const fs::path dataHome = folder / "data home";
        // What another app already has there stays as it is.
        fs::create_directories(dataHome / "applications");
        fs::create_directories(dataHome / "icons/hicolor/scalable/apps");
        writeText((dataHome / "applications/other.desktop").string(),
                  "[Desktop Entry]\nName=Other\n");
        writeText((dataHome / "icons/hicolor/scalable/apps/other.svg").string(), "<svg/>");
        const auto before = filesUnder(dataHome);

        const fs::path bundle = makeBundle(folder / name);
        UserMenuEntry entry(dataHome, bundle);
        ASSERT_EQ(entry.status(), MenuEntry::off);
        const auto added = entry.add();
        ASSERT_TRUE(added) << added.error();
        EXPECT_EQ(entry.status(), MenuEntry::on);

        const fs::path desktopFile = dataHome / "applications/app.tessary.Tessary.desktop";
        EXPECT_EQ(entry.entryFile(), desktopFile);
        EXPECT_EQ(validatorReport(desktopFile), "");
        // The entry read back by the desktop entry rules: the key file's
        // escapes undone, Exec split as the shell would and "%%" read as
        // "%", gives this bundle's program and nothing else.
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(keys, desktopFile.c_str(), G_KEY_FILE_NONE, nullptr));
        const auto value = [&](const char* key) {
            gchar* text = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
            std::string result = text ? text : "";
            g_free(text);
            return result;
        };
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(value("Exec").c_str(), nullptr, &argv, nullptr));
        ASSERT_EQ(g_strv_length(argv), 1u);
        std::string program = argv[0];
        g_strfreev(argv);
        for (std::size_t at = program.find("%%"); at != std::string::npos;
             at = program.find("%%", at + 1))
            program.erase(at, 1);
        EXPECT_EQ(program, (bundle / "tessary-desktop").string());
        EXPECT_EQ(value("TryExec"), (bundle / "tessary-desktop").string());
        EXPECT_EQ(value("Name"), "Tessary");
        EXPECT_EQ(value("Icon"), "app.tessary.Tessary");
        g_key_file_free(keys);

        // The icons are the app's own, where the hicolor theme looks.
        const fs::path icons = dataHome / "icons/hicolor";
        EXPECT_EQ(
            entry.iconFiles(),
            (std::vector<fs::path>{icons / "scalable/apps/app.tessary.Tessary.svg",
                                   icons / "symbolic/apps/app.tessary.Tessary-symbolic.svg"}));
        EXPECT_EQ(readText(entry.iconFiles()[0].string()),
                  readText((sourceResources / "app.tessary.Tessary.svg").string()));
        EXPECT_EQ(readText(entry.iconFiles()[1].string()),
                  readText((sourceResources / "app.tessary.Tessary-symbolic.svg").string()));
        for (const auto& file : {desktopFile, entry.iconFiles()[0], entry.iconFiles()[1]})
            EXPECT_EQ(modeOf(file), 0644u) << file;

        // Three files more, nothing else (no file written aside is left).
        auto expected = before;
        expected["applications/app.tessary.Tessary.desktop"] = entry.entryText();
        expected["icons/hicolor/scalable/apps/app.tessary.Tessary.svg"] =
            readText(entry.iconFiles()[0].string());
        expected["icons/hicolor/symbolic/apps/app.tessary.Tessary-symbolic.svg"] =
            readText(entry.iconFiles()[1].string());
        EXPECT_EQ(filesUnder(dataHome), expected);

        // Adding again changes nothing; removing leaves what was there before.
        ASSERT_TRUE(entry.add());
        EXPECT_EQ(filesUnder(dataHome), expected);
        const auto removed = entry.remove();
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_EQ(entry.status(), MenuEntry::off);
        EXPECT_EQ(filesUnder(dataHome), before);
        EXPECT_TRUE(entry.remove()) << "removing what is not there is no error";
    }
}

TEST(UserMenuEntry, AnEntryLeftByTheBundleInAnotherPlaceIsOffAndAddingReplacesIt) {
    TestFolder folder;
    const fs::path dataHome = folder / "data";
    UserMenuEntry old(dataHome, makeBundle(folder / "Old/Tessary"));
    ASSERT_TRUE(old.add());
    UserMenuEntry moved(dataHome, makeBundle(folder / "New/Tessary"));
    EXPECT_EQ(moved.status(), MenuEntry::off);
    ASSERT_TRUE(moved.add());
    EXPECT_EQ(moved.status(), MenuEntry::on);
    EXPECT_EQ(old.status(), MenuEntry::off);
}

TEST(UserMenuEntry, AnInstalledAppHasItsMenuEntryAlreadyAndWritesNothing) {
    struct Case {
        const char* bundle;
        bool installEntry;
        MenuEntry expected;
    };
    const Case cases[] = {
        // An install under a prefix, with the entry the install laid out.
        {"usr/lib/tessary", true, MenuEntry::unavailable},
        {"opt/pre fix/lib/tessary", true, MenuEntry::unavailable},
        // A bundle that only looks like one: no install lists it.
        {"usr/lib/tessary", false, MenuEntry::off},
        // The install's entry beside a bundle of another name.
        {"usr/lib/Tessary", true, MenuEntry::off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bundle) + (c.installEntry ? " with" : " without") + " entry");
        TestFolder folder;
        const fs::path bundle = makeBundle(folder / c.bundle);
        if (c.installEntry) {
            const fs::path prefix = bundle.parent_path().parent_path();
            fs::create_directories(prefix / "share/applications");
            writeText((prefix / "share/applications/app.tessary.Tessary.desktop").string(),
                      "[Desktop Entry]\n");
        }
        EXPECT_EQ(UserMenuEntry::isInstalledBundle(bundle), c.expected == MenuEntry::unavailable);
        const fs::path dataHome = folder / "data";
        UserMenuEntry entry(dataHome, bundle);
        EXPECT_EQ(entry.status(), c.expected);
        if (c.expected == MenuEntry::unavailable) {
            EXPECT_FALSE(entry.add());
            EXPECT_FALSE(fs::exists(dataHome));
        }
    }
}

}  // namespace
}  // namespace tessary::platform
