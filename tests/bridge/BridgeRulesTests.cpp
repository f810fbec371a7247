/*
 * Checks the bridge's launch rules against tables of inputs: how a flag's value is taken from the
 * argument list, what text each error kind reports, how the engine's PATH and environment are
 * built, which engine path wins, and what counts as an executable file. Each table test loops over
 * its cases and prints the failing input beside the assertion, so one run shows every case that
 * breaks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/Argument.h"
#include "bridge/BridgeError.h"
#include "bridge/EngineLaunch.h"

using namespace tessary::bridge;

TEST(Argument, TakesTheValueAfterTheFirstFlag) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> value;
    };
    // Only the element right after the first exact "--repo" counts: a later repeat is ignored, a
    // value that looks like a flag or is empty is still taken, and "--repo=/src" is not read as
    // the flag at all.
    const Case cases[] = {
        {{"app", "--repo", "/src"}, "/src"},
        {{"app", "--repo", "/a", "--repo", "/b"}, "/a"},
        {{"app", "--repo"}, std::nullopt},
        {{"app", "--bridge", "/x"}, std::nullopt},
        {{}, std::nullopt},
        {{"app", "--repo", ""}, ""},
        {{"app", "--repo", "--bridge"}, "--bridge"},
        {{"app", "--repo=/src"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argument(c.arguments, "--repo"), c.value)
            << ::testing::PrintToString(c.arguments);
    }
}

TEST(BridgeError, DescriptionsAreTheCarriedTextOrTheTimeOutText) {
    // Every kind but timedOut returns the text it was made with; timedOut carries no text and
    // always describes itself with the fixed reconnect message.
    const std::pair<BridgeError, std::string> cases[] = {
        {BridgeError::unavailable("Tessary disconnected."), "Tessary disconnected."},
        {BridgeError::failed("The engine is busy."), "The engine is busy."},
        {BridgeError::timedOut(), "Tessary took too long to respond. Reconnect to try again."},
        {BridgeError::system("Broken pipe"), "Broken pipe"},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(error.description(), description);
    }
    // Two errors with the same text but different kinds compare unequal, so equality takes the
    // kind into account.
    EXPECT_NE(BridgeError::unavailable("x"), BridgeError::failed("x"));
}

TEST(EngineLaunch, PathPutsTheToolFoldersFirstAndKeepsTheInheritedPathWhole) {
    const std::string fixed =
        "/home/u/.local/bin:/home/u/.gemini/antigravity/bin:/home/u/.bun/bin:"
        "/Applications/Antigravity.app/Contents/Resources/app/bin:/opt/homebrew/bin:"
        "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    // An unset and an empty inherited PATH both give only the fixed folders; otherwise the
    // inherited value is appended after one colon exactly as given, duplicates and empty entries
    // included, so "::" becomes the fixed list plus ":::".
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, fixed},
        {"", fixed},
        {"/usr/bin:/opt/x", fixed + ":/usr/bin:/opt/x"},
        {"::", fixed + ":::"},
    };
    for (const auto& [inherited, expected] : cases) {
        EXPECT_EQ(enginePath("/home/u", inherited), expected) << inherited.value_or("<unset>");
    }
}

TEST(EngineLaunch, EnvironmentIsACopyWithPathAndSurfaceReplaced) {
    BridgeLaunchContext context;
    context.home = "/home/u";
    // PATHLIKE shows that only the whole name PATH is matched, not a prefix.
    context.environment = {"LANG=C.UTF-8", "PATHLIKE=keep", "TESSARY_SURFACE=linux",
                           "TESSARY_HOME=/data", "PATH=/custom"};
    const auto environment = engineEnvironment(context);
    // Other entries keep their order; PATH and TESSARY_SURFACE leave their places and are appended
    // at the end, PATH first, with PATH rebuilt from the inherited "/custom".
    const std::vector<std::string> expected = {
        "LANG=C.UTF-8", "PATHLIKE=keep", "TESSARY_HOME=/data",
        "PATH=" + enginePath("/home/u", "/custom"), "TESSARY_SURFACE=mac"};
    EXPECT_EQ(environment, expected);
}

TEST(EngineLaunch, TheEnginePathIsTheOverrideThenBridgeFlagThenTheBundle) {
    struct Case {
        const char* name;
        std::optional<std::string> override;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // A "--bridge" with nothing after it has no value, so the case falls through to the bundle
    // folder plus "/Resources/tessary".
    const Case cases[] = {
        {"override wins", "/opt/engine", {"app", "--bridge", "/flag/engine"}, "/opt/engine"},
        {"flag", std::nullopt, {"app", "--bridge", "/flag/engine"}, "/flag/engine"},
        {"flag as last argument", std::nullopt, {"app", "--bridge"}, "/bundle/Resources/tessary"},
        {"bundle", std::nullopt, {"app"}, "/bundle/Resources/tessary"},
    };
    for (const auto& c : cases) {
        BridgeLaunchContext context{c.arguments, "/bundle", {}, "/home/u"};
        EXPECT_EQ(resolveEnginePath(c.override, context), c.expected) << c.name;
    }
}

TEST(EngineLaunch, OnlyExecutableRegularFilesCount) {
    // The process id in the folder name keeps concurrent test runs from sharing files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tessary-exec-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder");
    std::ofstream(dir / "plain") << "x";
    std::ofstream(dir / "program") << "#!/bin/sh\n";
    // Setting the permissions outright, rather than relying on the umask, makes "program"
    // executable and "plain" surely not.
    std::filesystem::permissions(dir / "program", std::filesystem::perms::owner_all);
    std::filesystem::permissions(
        dir / "plain", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A folder, a missing path and an empty string all count as not executable.
    const std::pair<std::string, bool> cases[] = {
        {(dir / "program").string(), true},
        {(dir / "plain").string(), false},
        {(dir / "folder").string(), false},
        {(dir / "missing").string(), false},
        {"", false},
    };
    for (const auto& [path, executable] : cases) {
        EXPECT_EQ(isExecutableFile(path), executable) << path;
    }
    std::filesystem::remove_all(dir);
}
