// Which terminal runs a hand-off script, and with which command line.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFolder.h"
#include "platform/TerminalCommand.h"

namespace tessary::platform {
namespace {

using testing::TestFolder;

// Each case installs fake terminals in a fresh folder, may set TERMINAL, and checks the argv from
// findTerminal: the program's full path, the case's prefix, "/bin/sh", then the script. "then
// gnome-terminal" gives {folder/gnome-terminal, "--", "/bin/sh", "/tmp/x/Tessary.command"}.
// Dropping one terminal per case fixes the order TERMINAL, x-terminal-emulator, gnome-terminal,
// konsole, xterm.
TEST(TerminalCommand, TheFirstTerminalFoundInOrderRunsTheScriptItsOwnWay) {
    struct Case {
        std::string name;
        std::vector<std::string> installed;  // fake terminals in the PATH folder
        // The TERMINAL value for the search, or nothing to leave it unset; a leading "@/" stands
        // for the case's folder.
        std::optional<std::string> terminalVariable;
        // Expected argv after the terminal's own path, or empty for none found.
        std::string program;
        // What goes between the terminal and "/bin/sh": "--" for gnome-terminal, "-e" for most
        // others, nothing for kitty or foot.
        std::vector<std::string> prefix;
    };
    const std::vector<Case> cases{
        {"TERMINAL first",
         {"myterm", "x-terminal-emulator", "gnome-terminal", "konsole", "xterm"},
         "myterm",
         "myterm",
         {"-e"}},
        {"then x-terminal-emulator",
         {"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"},
         std::nullopt,
         "x-terminal-emulator",
         {"-e"}},
        {"then gnome-terminal",
         {"gnome-terminal", "konsole", "xterm"},
         std::nullopt,
         "gnome-terminal",
         {"--"}},
        {"then konsole", {"konsole", "xterm"}, std::nullopt, "konsole", {"-e"}},
        {"then xterm", {"xterm"}, std::nullopt, "xterm", {"-e"}},
        {"a TERMINAL that is not installed is passed over",
         {"xterm"},
         "missing-term",
         "xterm",
         {"-e"}},
        {"a known TERMINAL runs the script its own way", {"kitty", "xterm"}, "kitty", "kitty", {}},
        {"TERMINAL as an absolute path", {"foot", "xterm"}, "@/foot", "foot", {}},
        {"a relative TERMINAL path is refused", {"xterm"}, "sub/xterm", "xterm", {"-e"}},
        {"none installed", {}, "myterm", "", {}},
    };
    // A fresh folder per case, so no terminal from one case is found in the next.
    for (const auto& c : cases) {
        TestFolder folder;
        for (const auto& name : c.installed) {
            testing::writeScript(folder / name, "exit 0");
        }
        TerminalSearch search;
        // The missing folder and the empty entry before the case's folder must both be passed
        // over.
        search.path = "/nonexistent-folder::" + folder.path();
        if (c.terminalVariable) {
            // "@/foot" becomes an absolute path into the folder; "sub/xterm" stays relative, and
            // that case expects it to be refused.
            search.terminalVariable = c.terminalVariable->starts_with("@/")
                                          ? folder / c.terminalVariable->substr(2)
                                          : *c.terminalVariable;
        }
        const auto found = findTerminal(search, "/tmp/x/Tessary.command");
        // No program expected: nothing is installed, so even a set TERMINAL finds nothing.
        if (c.program.empty()) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        std::vector<std::string> expected{folder / c.program};
        expected.insert(expected.end(), c.prefix.begin(), c.prefix.end());
        // The shell reads the script, so a folder mounted noexec cannot stop it.
        expected.push_back("/bin/sh");
        expected.push_back("/tmp/x/Tessary.command");
        EXPECT_EQ(found->argv, expected) << c.name;
    }
}

// Only the second folder's xterm counts: the first holds an xterm without execute bits and a
// directory named konsole.
TEST(TerminalCommand, OnlyExecutableFilesOnThePathCount) {
    TestFolder first;
    TestFolder second;
    testing::writeText(first / "xterm", "not executable");
    std::filesystem::create_directory(first / "konsole");
    testing::writeScript(second / "xterm", "exit 0");
    const std::string path = first.path() + ":" + second.path();

    EXPECT_EQ(findProgram("xterm", path), second / "xterm");
    EXPECT_EQ(findProgram("konsole", path), std::nullopt);
    // An empty entry would mean the current folder; it is not searched.
    EXPECT_EQ(findProgram("xterm", ":"), std::nullopt);
}

}  // namespace
}  // namespace tessary::platform
