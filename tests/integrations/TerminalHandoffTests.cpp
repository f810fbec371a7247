// The terminal hand-off: what the script says, that /bin/sh hands every
// argument and variable to the program intact, that the script removes
// itself, and that a failure leaves nothing behind.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <chrono>
#include <filesystem>
#include <functional>

#include "TestFolder.h"
#include "WaitUntil.h"
#include "integrations/TerminalHandoff.h"
#include "platform/FakeDesktopServices.h"
#include "platform/GioDesktopServices.h"

namespace tessary::integrations {
namespace {

using platform::FakeDesktopServices;
using testing::TestFolder;
using Environment = TerminalHandoff::Environment;

// Returns bare names in directory order, which is unspecified, so callers that compare a list sort
// it first. A missing folder throws.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Splits at each line feed and leaves out the empty piece after the last one. Text that does not
// end in a line feed fails the test, and the trailing part is dropped.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the script must end with a line feed";
    return lines;
}

// The three members are the home folder, the folder where the script's own folder is made, and the
// app's PATH. A nullopt PATH makes searchPath fall back to a default.
TerminalHandoff::Host hostIn(const TestFolder& folder, std::optional<std::string> path) {
    return {"/home/me", folder.path(), std::move(path)};
}

// Unset lines come first, sorted by name, then export lines, sorted by name. The block has no
// final line feed, and an empty environment gives an empty string.
TEST(TerminalHandoff, ExportLinesAreSortedQuotedAndLimitedToTheAllowedNames) {
    struct Case {
        std::string name;
        Environment environment;
        std::optional<std::string> block;  // nothing when refused
    };
    // Single quotes in values are written as '\''. Names outside the seven shown here, PATH, wrong
    // letter case and shell text in a name are refused, and so is a value holding a NUL.
    const std::vector<Case> cases{
        {"empty", {}, ""},
        {"set and unset",
         {{"CODEX_HOME", "/tmp/x"}, {"CLAUDE_CONFIG_DIR", std::nullopt}},
         "unset CLAUDE_CONFIG_DIR\nexport CODEX_HOME='/tmp/x'"},
        {"quote inside", {{"GEMINI_CONFIG_DIR", "it's"}}, "export GEMINI_CONFIG_DIR='it'\\''s'"},
        {"every allowed name",
         {{"TESSARY_HOME", "h"},
          {"TESSARY_ENGINE_BIN_CLAUDE_CODE", "c"},
          {"TESSARY_ENGINE_BIN_CODEX", "x"},
          {"TESSARY_ENGINE_BIN_ANTIGRAVITY", "a"},
          {"CODEX_HOME", std::nullopt},
          {"CLAUDE_CONFIG_DIR", std::nullopt},
          {"GEMINI_CONFIG_DIR", std::nullopt}},
         "unset CLAUDE_CONFIG_DIR\nunset CODEX_HOME\nunset GEMINI_CONFIG_DIR\n"
         "export TESSARY_ENGINE_BIN_ANTIGRAVITY='a'\nexport TESSARY_ENGINE_BIN_CLAUDE_CODE='c'\n"
         "export TESSARY_ENGINE_BIN_CODEX='x'\nexport TESSARY_HOME='h'"},
        {"PATH is not allowed", {{"PATH", "/x"}}, std::nullopt},
        {"names are case-sensitive", {{"codex_home", "/x"}}, std::nullopt},
        {"shell syntax as a name", {{"X=1; rm -rf ~; CODEX_HOME", "/x"}}, std::nullopt},
        {"NUL in a value", {{"CODEX_HOME", std::string("a\0b", 3)}}, std::nullopt},
    };
    // A refused environment must report invalidFileName. An accepted one must match its expected
    // block exactly.
    for (const auto& c : cases) {
        const auto block = TerminalHandoff::environmentExports(c.environment);
        if (!c.block) {
            ASSERT_FALSE(block) << c.name;
            EXPECT_EQ(block.error().code, HandoffError::Code::invalidFileName) << c.name;
            continue;
        }
        ASSERT_TRUE(block) << c.name;
        EXPECT_EQ(*block, *c.block) << c.name;
    }
}

// Seven fixed tool folders come first, then the app's PATH. Without an app PATH the tail is
// /usr/bin:/bin:/usr/sbin:/sbin. An empty app PATH leaves the prefix ending in a colon.
TEST(TerminalHandoff, ThePathPutsTheUsersToolFoldersFirstAndKeepsTheAppsPath) {
    TestFolder folder;
    const std::string start =
        "/home/me/.local/bin:/home/me/.gemini/antigravity/bin:/home/me/.bun/bin:"
        "/Applications/Antigravity.app/Contents/Resources/app/bin:/opt/homebrew/bin:"
        "/usr/local/bin:";
    struct Case {
        std::optional<std::string> appPath;
        std::string expectedEnd;
    };
    // The three cases pass the app PATH through unchanged, fall back to the default when nullopt,
    // and add nothing when it is empty.
    const std::vector<Case> cases{
        {"/usr/bin:/bin", "/usr/bin:/bin"},
        {std::nullopt, "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalHandoff::searchPath(hostIn(folder, c.appPath)), start + c.expectedEnd);
    }
}

// The script is made in its own new folder, both readable only by the user, and handed to the
// desktop in a single call.
TEST(TerminalHandoff, TheScriptIsPrivateAndSaysExactlyWhatToRun) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        Environment environment;
        std::string exportLine;
        std::string execLine;
    };
    const std::vector<Case> cases{
        {"no arguments, no environment", {}, {}, "", "exec '/usr/bin/codex'"},
        {"arguments and environment",
         {"login", "it's", ""},
         {{"CODEX_HOME", "/tmp/x"}},
         "export CODEX_HOME='/tmp/x'",
         "exec '/usr/bin/codex' 'login' 'it'\\''s' ''"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        FakeDesktopServices desktop;
        // The working folder holds a space and single quotes, so the cd line and its error message
        // must quote them as '\''.
        const auto opened =
            TerminalHandoff::open(desktop, "/usr/bin/codex", c.arguments, "/home/me/my 'project'",
                                  c.environment, hostIn(folder, "/usr/bin"));
        ASSERT_TRUE(opened) << c.name << ": " << opened.error().description;
        ASSERT_EQ(desktop.calls().size(), 1u);
        const std::string script = desktop.calls().front().argument;

        // One entry in the temporary folder shows the script's folder was the only thing created.
        const auto entries = entriesOf(folder.path());
        ASSERT_EQ(entries.size(), 1u);
        const std::string scriptFolder = folder / entries.front();
        EXPECT_EQ(script, scriptFolder + "/Tessary.command");
        // The folder name is "tessary-login-" followed by a UUID in capital letters, which the
        // lowercase check confirms.
        const std::string suffix = entries.front().substr(std::string("tessary-login-").size());
        EXPECT_TRUE(entries.front().starts_with("tessary-login-")) << entries.front();
        EXPECT_TRUE(g_uuid_string_is_valid(suffix.c_str())) << suffix;
        for (const char ch : suffix) {
            EXPECT_FALSE(g_ascii_islower(ch)) << suffix;
        }
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits. Both the folder
        // and the script must be exactly 0700.
        struct stat info {};
        ASSERT_EQ(stat(scriptFolder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        ASSERT_EQ(stat(script.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);

        // The script removes itself and its folder first, so every later failure still leaves
        // nothing behind. A failed cd reports and waits for Return. notStarted runs on EXIT unless
        // exec replaces the shell. Under bash, execfail is set before the trap and exec.
        const std::vector<std::string> expected{
            "#!/bin/sh",
            "/bin/rm -f -- '" + script + "'",
            "/bin/rmdir -- '" + scriptFolder + "'",
            "failed() { printf '\\n%s\\n%s\\n' \"$1\" 'Press Return to close this window.'; "
            "read -r answer; exit 1; }",
            "cd -- '/home/me/my '\\''project'\\''' || failed 'Tessary could not open the "
            "hand-off'\\''s working folder, /home/me/my '\\''project'\\''. Check that the folder "
            "still exists, then try again from Tessary.'",
            "export PATH='/home/me/.local/bin:/home/me/.gemini/antigravity/bin:/home/me/.bun/bin:"
            "/Applications/Antigravity.app/Contents/Resources/app/bin:/opt/homebrew/bin:"
            "/usr/local/bin:/usr/bin'",
            c.exportLine,
            "notStarted() { failed 'Tessary could not start /usr/bin/codex. Check that it is "
            "installed, then try again from Tessary.'; }",
            "[ -n \"${BASH_VERSION-}\" ] && shopt -s execfail",
            "trap notStarted EXIT",
            c.execLine,
        };
        // With no environment, the export line is an empty string, so the script still has an
        // empty line there.
        EXPECT_EQ(linesOf(testing::readText(script)), expected) << c.name;
    }
}

// Every case must fail with invalidFileName before any folder is created or the desktop is called.
TEST(TerminalHandoff, BadInputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        std::string executable;
        std::vector<std::string> arguments;
        std::string cwd;
        Environment environment;
    };
    // The strings built with an explicit length keep their embedded NUL, which a plain literal
    // would cut at.
    const std::vector<Case> cases{
        {"relative program", "codex", {}, "/home/me", {}},
        {"relative folder", "/usr/bin/codex", {}, "home/me", {}},
        {"NUL in an argument", "/usr/bin/codex", {std::string("a\0b", 3)}, "/home/me", {}},
        {"NUL in the program", std::string("/usr/bin/co\0dex", 15), {}, "/home/me", {}},
        {"NUL in the folder", "/usr/bin/codex", {}, std::string("/home\0/me", 9), {}},
        {"PATH in the environment", "/usr/bin/codex", {}, "/home/me", {{"PATH", "/evil"}}},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        FakeDesktopServices desktop;
        const auto opened = TerminalHandoff::open(desktop, c.executable, c.arguments, c.cwd,
                                                  c.environment, hostIn(folder, "/usr/bin"));
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().code, HandoffError::Code::invalidFileName) << c.name;
        // Nothing was created in the temporary folder, so validation ran before any file was
        // written.
        EXPECT_TRUE(entriesOf(folder.path()).empty()) << c.name;
        EXPECT_TRUE(desktop.calls().empty()) << c.name;
    }
}

// A failure from the desktop to open a terminal is returned from open as executableLoad, carrying
// the desktop's message.
TEST(TerminalHandoff, WhenNoTerminalRunsTheScriptItsFolderIsRemoved) {
    TestFolder folder;
    FakeDesktopServices desktop;
    desktop.failures[FakeDesktopServices::Operation::openInTerminal] =
        "No terminal program was found.";
    const auto opened = TerminalHandoff::open(desktop, "/usr/bin/codex", {"login"}, "/home/me", {},
                                              hostIn(folder, "/usr/bin"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, HandoffError::Code::executableLoad);
    EXPECT_NE(opened.error().description.find("No terminal program was found."), std::string::npos);
    // The script's folder was already made. Its absence shows open removes it when the terminal
    // call fails.
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// The terminal starts and exits 1 without running the script. open still succeeds, and the failure
// arrives later through the callback.
TEST(TerminalHandoff, ATerminalThatFailsBeforeItRanTheScriptIsReportedAndLeavesNothing) {
    TestFolder folder;
    TestFolder tools;
    std::filesystem::create_directory(tools / "bin");
    // Starts, then ends at once with a failure, as a terminal without a
    // display does.
    testing::writeScript(tools / "bin/xterm", "exit 1");
    platform::GioDesktopServices::Environment environment;
    environment.terminals.path = tools / "bin";
    platform::GioDesktopServices desktop(environment);

    std::vector<HandoffError> failures;
    const auto opened = TerminalHandoff::open(
        desktop, "/usr/bin/codex", {"login"}, "/home/me", {}, hostIn(folder, "/usr/bin"),
        [&](const HandoffError& error) { failures.push_back(error); });
    ASSERT_TRUE(opened) << opened.error().description;
    // waitUntil polls until the callback has run, since the terminal's exit is noticed after open
    // has returned.
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front().code, HandoffError::Code::executableLoad);
    EXPECT_NE(failures.front().description.find("could not open a terminal"), std::string::npos)
        << failures.front().description;
    EXPECT_NE(failures.front().description.find(tools / "bin/xterm"), std::string::npos)
        << failures.front().description;
    // The script never ran to remove itself, so open's own cleanup must have removed its folder.
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// The temporary folder's parent is missing. The error is fileSystem, the desktop is never called,
// and no parent folders are created.
TEST(TerminalHandoff, AFolderThatCannotBeMadeIsReported) {
    TestFolder folder;
    FakeDesktopServices desktop;
    TerminalHandoff::Host host{"/home/me", folder / "missing/deeper", "/usr/bin"};
    const auto opened = TerminalHandoff::open(desktop, "/usr/bin/codex", {}, "/home/me", {}, host);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, HandoffError::Code::fileSystem);
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// Runs the script with /bin/sh where a terminal would, in an environment
// that already has the variables the hand-off is to change or unset.
Status runWithShell(std::string_view script) {
    // The script path is copied into a string that outlives the spawn, because the argv array
    // points into its buffer.
    const std::string path(script);
    gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>(path.c_str()), nullptr};
    // Each g_environ_setenv call returns the array to keep, and the final array is freed after the
    // spawn.
    gchar** environment = g_get_environ();
    // The script must unset this variable, replace CODEX_HOME, and leave TESSARY_HOME as it is.
    environment = g_environ_setenv(environment, "CLAUDE_CONFIG_DIR", "/to/be/unset", TRUE);
    environment = g_environ_setenv(environment, "CODEX_HOME", "/to/be/replaced", TRUE);
    environment = g_environ_setenv(environment, "TESSARY_HOME", "/left/alone", TRUE);
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                                  nullptr, nullptr, &status, &error);
    g_strfreev(environment);
    if (!ran) {
        std::string message = error->message;
        g_error_free(error);
        return fail(message);
    }
    // Any non-zero exit or signal is turned into a failed Status carrying GLib's message.
    if (!g_spawn_check_wait_status(status, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return fail(message);
    }
    return {};
}

// Runs the real script through /bin/sh with the probe program. The probe takes the first argument
// as its report file, so the received arguments skip it.
TEST(TerminalHandoff, TheShellHandsEveryArgumentAndVariableToTheProgramIntact) {
    TestFolder folder;
    const std::string workFolder = folder / "work dir 'quoted' $HOME";
    std::filesystem::create_directory(workFolder);
    const std::string report = folder / "report.json";
    // This value holds quotes, $HOME, backticks, $( ), shell operators, a line feed and a tab.
    // Each must arrive as plain text.
    const std::string hostile =
        "it's \"quoted\" $HOME `touch pwned` $(touch pwned) \\ ; & | *\n"
        "second line\ttab";
    const std::vector<std::string> arguments{report,
                                             "plain",
                                             "with space",
                                             "it's",
                                             "\"double\"",
                                             "$HOME",
                                             "`touch pwned`",
                                             "$(touch pwned)",
                                             "two\nlines",
                                             "",
                                             "--",
                                             "'",
                                             "*",
                                             "\xC3\xA9\xF0\x9F\x98\x80"};
    const Environment environment{
        {"CODEX_HOME", hostile}, {"CLAUDE_CONFIG_DIR", std::nullopt}, {"GEMINI_CONFIG_DIR", ""}};
    FakeDesktopServices desktop;
    // runWithShell runs synchronously, so the report exists by the time open returns.
    desktop.terminal = runWithShell;
    TerminalHandoff::Host host{"/home/me", folder.path(), "/usr/bin:/bin"};

    const auto opened = TerminalHandoff::open(desktop, TESSARY_HANDOFF_PROBE, arguments, workFolder,
                                              environment, host);
    ASSERT_TRUE(opened) << opened.error().description;

    const auto received = boost::json::parse(testing::readText(report));
    boost::json::array expectedArguments;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        expectedArguments.emplace_back(arguments[i]);
    }
    EXPECT_EQ(received.at("arguments"), expectedArguments);
    EXPECT_EQ(received.at("cwd"), boost::json::value(workFolder));
    const auto& variables = received.at("environment");
    EXPECT_EQ(variables.at("CODEX_HOME"), boost::json::value(hostile));
    // An unset value removes the variable, which the probe records as null, while an empty string
    // is exported as empty.
    EXPECT_TRUE(variables.at("CLAUDE_CONFIG_DIR").is_null());
    EXPECT_EQ(variables.at("GEMINI_CONFIG_DIR"), boost::json::value(""));
    // TESSARY_HOME is not in the hand-off environment, so the value set in the shell's environment
    // reaches the program untouched.
    EXPECT_EQ(variables.at("TESSARY_HOME"), boost::json::value("/left/alone"));
    // The script's PATH export replaces the inherited PATH with searchPath for the same host.
    EXPECT_EQ(variables.at("PATH"), boost::json::value(TerminalHandoff::searchPath(host)));

    // The script removed itself and its folder; nothing it quoted ran.
    std::vector<std::string> left = entriesOf(folder.path());
    std::sort(left.begin(), left.end());
    // Only the report and the work folder remain. The script's folder is gone, and no "pwned" file
    // exists here.
    EXPECT_EQ(left, (std::vector<std::string>{"report.json", "work dir 'quoted' $HOME"}));
    // The program ran in this folder, so an executed `touch pwned` would have left a file in it.
    EXPECT_TRUE(entriesOf(workFolder).empty());
}

// What a shell made of a hand-off script in place of a terminal: what it
// wrote, its exit status, and whether it read the key waiting on its input.
struct ShellRun {
    std::string output;
    // Stays -1 when the child was not started or did not exit normally.
    int status = -1;
    bool readTheKey = false;
};

// Runs the script with `shell` as a terminal would, with one Return already
// typed on its input. The test keeps a reading end of that input, so it can
// tell afterwards whether the script took the key.
ShellRun runWithKeyTyped(const std::string& shell, const std::string& script,
                         const std::string& outputFile) {
    // The Return is written and the write end closed before the spawn. The script reads one line
    // feed, then end of input.
    ShellRun run;
    int input[2];
    if (pipe(input) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    EXPECT_EQ(write(input[1], "\n", 1), 1);
    close(input[1]);
    // The same file takes both stdout and stderr, so the failure text and the prompt are captured
    // wherever the shell writes them.
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    gchar* argv[] = {const_cast<gchar*>(shell.c_str()), const_cast<gchar*>(script.c_str()),
                     nullptr};
    GPid child = 0;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for waitpid, which is how its exit status is
    // collected.
    const bool started =
        g_spawn_async_with_fds(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                               &child, input[0], output, output, &error);
    // The child has its own copy of the output descriptor, so the parent's is closed at once.
    close(output);
    if (!started) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        close(input[0]);
        return run;
    }
    int status = 0;
    waitpid(child, &status, 0);
    g_spawn_close_pid(child);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = testing::readText(outputFile);
    // Whatever the script did not read is still in the pipe.
    char left = 0;
    fcntl(input[0], F_SETFL, O_NONBLOCK);
    // Reading one byte means the line feed was never taken. If the script took it, the pipe has no
    // writer left and the read returns 0, so readTheKey is true.
    run.readTheKey = read(input[0], &left, 1) != 1;
    close(input[0]);
    return run;
}

// Most terminals close as soon as the script ends: a hand-off that fails once
// its script runs says what failed and waits for a key, under dash and bash
// alike. One that starts its program waits for nothing.
TEST(TerminalHandoff, AHandOffThatFailsInItsScriptSaysWhatFailedAndWaitsForAKey) {
    TestFolder folder;
    const std::string work = folder / "work";
    std::filesystem::create_directory(work);
    // The file is written without an execute bit, so exec fails on it and notStarted reports it.
    const std::string notExecutable = folder / "not-executable";
    testing::writeText(notExecutable, "#!/bin/sh\n");
    const std::string report = folder / "report.json";

    struct Case {
        std::string name;
        std::string executable;
        std::string cwd;
        std::optional<std::string> message;  // nothing: the program runs
    };
    // A cd failure and an exec failure give different messages. Both the missing program and the
    // non-executable one give the same start message.
    const std::vector<Case> cases{
        {"a working folder that is gone", TESSARY_HANDOFF_PROBE, folder / "gone",
         "Tessary could not open the hand-off's working folder, " + (folder / "gone") +
             ". Check that the folder still exists, then try again from Tessary."},
        {"a program that is missing", folder / "missing", work,
         "Tessary could not start " + (folder / "missing") +
             ". Check that it is installed, then try again from Tessary."},
        {"a program that cannot run", notExecutable, work,
         "Tessary could not start " + notExecutable +
             ". Check that it is installed, then try again from Tessary."},
        {"a program that runs", TESSARY_HANDOFF_PROBE, work, std::nullopt},
    };
    // Shells that are not installed are skipped, so on a system without bash only the others run.
    for (const std::string shell : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
        if (!g_file_test(shell.c_str(), G_FILE_TEST_IS_EXECUTABLE))
            continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(shell + ": " + c.name);
            // The report is removed before each case, so the existence check sees only this case's
            // run.
            std::filesystem::remove(report);
            ShellRun run;
            FakeDesktopServices desktop;
            // The lambda fills run by reference and returns success. run therefore holds the
            // result once open returns.
            desktop.terminal = [&](std::string_view script) {
                run = runWithKeyTyped(shell, std::string(script), folder / "output.txt");
                return Status();
            };
            TerminalHandoff::Host host{"/home/me", folder.path(), "/usr/bin:/bin"};
            const auto opened =
                TerminalHandoff::open(desktop, c.executable, {report}, c.cwd, {}, host);
            ASSERT_TRUE(opened) << opened.error().description;

            if (c.message) {
                // The message must be followed by a line feed and the prompt text.
                EXPECT_NE(run.output.find(*c.message + "\nPress Return to close this window.\n"),
                          std::string::npos)
                    << run.output;
                // A script that reached the prompt must have taken the typed Return.
                EXPECT_TRUE(run.readTheKey) << "the window would close at once";
                EXPECT_EQ(run.status, 1);
                // No report means the program never started.
                EXPECT_FALSE(g_file_test(report.c_str(), G_FILE_TEST_EXISTS));
            } else {
                EXPECT_EQ(run.output, "");
                // A program that starts must leave the typed Return unread. The script reads
                // nothing before exec.
                EXPECT_FALSE(run.readTheKey) << "the program's input was taken";
                EXPECT_EQ(run.status, 0);
                EXPECT_TRUE(g_file_test(report.c_str(), G_FILE_TEST_EXISTS));
            }
            // The script removed itself in every case.
            for (const auto& entry : entriesOf(folder.path()))
                EXPECT_FALSE(entry.starts_with("tessary-login-")) << entry;
        }
    }
}

}  // namespace
}  // namespace tessary::integrations
