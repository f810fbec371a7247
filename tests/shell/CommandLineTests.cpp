// The command line: how arguments are read, and what the built app answers
// to --version, --help and a command line it cannot read. The app is run as
// a real process without a display or a session bus: these answers must come
// before anything of the desktop starts.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CommandLine.h"

namespace tessary::shell {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, ReadsOptionsIntoTheFormTheAppReads) {
    struct Case {
        const char* name;
        Arguments given;
        CommandLineAction action;
        Arguments arguments;
    };
    const Case cases[] = {
        {"nothing", {"app"}, CommandLineAction::run, {"app"}},
        {"folder",
         {"app", "--repo", "/src/a"},
         CommandLineAction::run,
         {"app", "--repo", "/src/a"}},
        {"folder after =",
         {"app", "--repo=/src/a b"},
         CommandLineAction::run,
         {"app", "--repo", "/src/a b"}},
        {"value with = inside",
         {"app", "--repo", "/a=b"},
         CommandLineAction::run,
         {"app", "--repo", "/a=b"}},
        {"value that looks like an option",
         {"app", "--repo", "--help"},
         CommandLineAction::run,
         {"app", "--repo", "--help"}},
        {"both, in any order",
         {"app", "--bridge", "/e", "--repo", "/r"},
         CommandLineAction::run,
         {"app", "--repo", "/r", "--bridge", "/e"}},
        {"the later of two counts",
         {"app", "--repo", "/one", "--repo=/two"},
         CommandLineAction::run,
         {"app", "--repo", "/two"}},
        {"version", {"app", "--version"}, CommandLineAction::version, {"app"}},
        {"help", {"app", "--help"}, CommandLineAction::help, {"app"}},
        {"short help", {"app", "-h"}, CommandLineAction::help, {"app"}},
        {"help beats version and a folder",
         {"app", "--repo", "/r", "--version", "-h"},
         CommandLineAction::help,
         {"app", "--repo", "/r"}},
        // A folder on its own is what "--repo" gives, wherever it stands.
        {"bare folder", {"app", "/src/a b"}, CommandLineAction::run, {"app", "--repo", "/src/a b"}},
        {"bare folder among options",
         {"app", "--bridge", "/e", "proj", "--automation"},
         CommandLineAction::run,
         {"app", "--repo", "proj", "--bridge", "/e", "--automation"}},
        {"folder after the end of options",
         {"app", "--", "--help"},
         CommandLineAction::run,
         {"app", "--repo", "--help"}},
        // WebKitWebDriver puts its flag first, before the arguments it was
        // asked to pass.
        {"automation, as the WebDriver server passes it",
         {"app", "--automation", "--repo", "/r", "--automation"},
         CommandLineAction::run,
         {"app", "--repo", "/r", "--automation"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.given);
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
        EXPECT_EQ(parsed->action, c.action) << c.name;
        EXPECT_EQ(parsed->arguments, c.arguments) << c.name;
    }
}

TEST(CommandLine, AutomationIsOnOnlyWhenItsSwitchIsGiven) {
    struct Case {
        Arguments given;
        bool on;
    };
    const Case cases[] = {
        {{"app"}, false},
        {{"app", "--repo", "/r"}, false},
        {{"app", "--automation"}, true},
        {{"app", "--repo", "/r", "--automation"}, true},
        // A folder of that name is a value, not the switch.
        {{"app", "--repo=--automation"}, false},
        {{"app", "--bridge", "--automation", "--repo", "/r"}, false},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.given);
        ASSERT_TRUE(parsed) << c.given.back() << ": " << parsed.error();
        EXPECT_EQ(automationRequested(parsed->arguments), c.on) << c.given.back();
    }
    // The option takes no value.
    const auto withValue = parseCommandLine({"app", "--automation=yes"});
    ASSERT_FALSE(withValue);
    EXPECT_EQ(withValue.error(), "option '--automation' takes no value");
}

TEST(CommandLine, RefusesWhatItCannotReadAndSaysWhy) {
    struct Case {
        Arguments given;
        std::string message;
    };
    const Case cases[] = {
        {{"app", "--bogus"}, "unknown option '--bogus'"},
        {{"app", "--bogus=1"}, "unknown option '--bogus'"},
        {{"app", "-x"}, "unknown option '-x'"},
        {{"app", "--Repo", "/r"}, "unknown option '--Repo'"},
        {{"app", "--repo"}, "option '--repo' needs a value: --repo FOLDER"},
        {{"app", "--repo", "/r", "--bridge"}, "option '--bridge' needs a value: --bridge ENGINE"},
        {{"app", "--version=2"}, "option '--version' takes no value"},
        {{"app", "/one", "/two"}, "unexpected argument '/two'; Tessary opens one folder at a time"},
        {{"app", "-"}, "unexpected argument '-'; Tessary opens one folder at a time"},
        {{"app", "/r", "--repo", "/s"}, "the folder is given twice: as '/r' and with --repo '/s'"},
        // Help does not hide a mistake elsewhere on the line.
        {{"app", "--help", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.given);
        ASSERT_FALSE(parsed) << c.message;
        EXPECT_EQ(parsed.error(), c.message);
    }
}

// A finished run of the built app.
struct Run {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs `executable` with only PATH and HOME set: no display, no session bus.
Run runApp(const std::string& executable, const Arguments& options) {
    std::vector<std::string> words{executable};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    std::string home = "HOME=" + std::filesystem::temp_directory_path().string();
    char* envp[] = {path.data(), home.data(), nullptr};

    Run run;
    gchar* output = nullptr;
    gchar* errors = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &output,
                     &errors, &wait, &error)) {
        run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        run.output = output ? output : "";
        run.errors = errors ? errors : "";
    } else {
        run.errors = error->message;
        g_error_free(error);
    }
    g_free(output);
    g_free(errors);
    return run;
}

TEST(CommandLineProcess, AnswersHelpAndMistakesWithoutStartingTheDesktop) {
    struct Case {
        const char* name;
        Arguments options;
        int status;
        std::vector<std::string> output;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"help",
         {"--help"},
         0,
         {"Usage: tessary-desktop [OPTION", "--repo FOLDER", "--bridge ENGINE", "--version",
          "-h, --help", "TESSARY_HOME", "TESSARY_DISABLE_DMABUF", "TERMINAL", "XDG_CONFIG_HOME",
          "G_MESSAGES_DEBUG", "TESSARY_TELEMETRY_DISABLED", "DO_NOT_TRACK"},
         {}},
        {"unknown option",
         {"--bogus"},
         2,
         {},
         {"tessary-desktop: unknown option '--bogus'", "Usage: tessary-desktop [OPTION", "--help"}},
        {"missing folder", {"--repo"}, 2, {}, {"option '--repo' needs a value", "Usage:"}},
        // A folder no instance could open is refused before anything starts.
        {"missing folder",
         {"--repo", "/nonexistent/tessary-folder"},
         1,
         {},
         {"tessary-desktop: /nonexistent/tessary-folder does not exist."}},
        {"a file for a folder",
         {"/etc/passwd"},
         1,
         {},
         {"tessary-desktop: /etc/passwd is not a folder."}},
        {"second folder",
         {"folder", "other"},
         2,
         {},
         {"unexpected argument 'other'", "Usage: tessary-desktop [OPTION\u2026] [FOLDER]"}},
    };
    for (const auto& c : cases) {
        const auto run = runApp(TESSARY_DESKTOP_EXECUTABLE, c.options);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output << run.errors;
        for (const auto& text : c.output)
            EXPECT_NE(run.output.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                                << run.output;
        for (const auto& text : c.errors)
            EXPECT_NE(run.errors.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                                << run.errors;
        // Each answer goes to one stream only: help to standard output,
        // mistakes to standard error.
        EXPECT_TRUE(c.output.empty() ? run.output.empty() : run.errors.empty())
            << c.name << "\n"
            << run.output << run.errors;
    }
}

TEST(CommandLineProcess, VersionComesFromTheBundleInformation) {
    // A bundle of its own whose Info.json names another version: the app
    // must read it from beside itself rather than carry it built in.
    gchar* made = g_dir_make_tmp("tessary-version-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    const std::filesystem::path bundle(made);
    g_free(made);
    std::filesystem::create_directories(bundle / "Resources");
    const auto copy = bundle / "tessary-desktop";
    std::error_code linked;
    std::filesystem::create_hard_link(TESSARY_DESKTOP_EXECUTABLE, copy, linked);
    if (linked)
        std::filesystem::copy_file(TESSARY_DESKTOP_EXECUTABLE, copy);
    std::ofstream(bundle / "Resources" / "Info.json")
        << R"({"CFBundleDisplayName": "Tessary", "CFBundleShortVersionString": "9.8.7"})";

    const auto run = runApp(copy.string(), {"--version"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Tessary 9.8.7\n");
    EXPECT_EQ(run.errors, "");

    // Without the information the build says it is a development build.
    std::filesystem::remove(bundle / "Resources" / "Info.json");
    EXPECT_EQ(runApp(copy.string(), {"--version"}).output, "Tessary development\n");
    std::filesystem::remove_all(bundle);
}

}  // namespace
}  // namespace tessary::shell
