// Every file the app replaces is flushed to disk before it is renamed into
// place, and its folder after, as seen in the system calls of a real run: a
// crash or power cut then leaves the old file or the new, never an empty one.

#include <gtest/gtest.h>

#include <filesystem>

#include "DurableReplaceTrace.h"
#include "TestFolder.h"

namespace tessary::platform {
namespace {

using testing::TestFolder;

TEST(DurableReplace, TheSettingsFileAndTheAutostartEntryAreFlushedAroundTheirRename) {
    TestFolder folder;
    const std::string log = folder / "calls";
    const std::string settings = folder / "defaults.json";
    const std::string autostart = folder / "autostart";
    const int status = tessary::testing::runTraced(
        log, {TESSARY_DURABLE_REPLACE_PROBE, settings, autostart, "/usr/bin/tessary-desktop"}, {});
    ASSERT_EQ(status, 0) << "strace (Debian's strace package) is needed";

    const auto replaced = tessary::testing::replacedFiles(testing::readText(log));
    const std::string entry = autostart + "/app.tessary.Tessary.desktop";
    int settingsWrites = 0;
    int entryWrites = 0;
    for (const auto& file : replaced) {
        settingsWrites += file.path == settings ? 1 : 0;
        entryWrites += file.path == entry ? 1 : 0;
        EXPECT_TRUE(file.flushedBefore) << file.path;
        EXPECT_TRUE(file.folderFlushedAfter) << file.path;
    }
    EXPECT_EQ(settingsWrites, 2);
    EXPECT_EQ(entryWrites, 2);
}

}  // namespace
}  // namespace tessary::platform
