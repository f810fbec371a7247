// Replacing and removing files durably, on the real file system.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "platform/DurableFile.h"

namespace tessary::platform {
namespace {

using testing::readText;
using testing::TestFolder;
using testing::writeText;

namespace fs = std::filesystem;

// Lists the entry names in the folder, sorted. Comparing the list with a single name also shows
// that no temporary or backup file was left beside the target.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case gets a fresh folder with the target two folders deep. The first case relies on
// replaceFileDurably to create both "a b" and "c".
TEST(DurableFile, ReplacesWholeFilesAndLeavesNothingAside) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file yet
        std::string contents;
        unsigned mode;
    };
    // The last case gives an explicit length of 3 so that the embedded zero byte stays in the
    // contents.
    const Case cases[] = {
        {"a new file in new folders", nullptr, "first", 0644},
        {"an existing longer file", "a much longer text than the new one", "short", 0600},
        {"an empty replacement", "text", "", 0644},
        {"bytes that are not text", "x", std::string("\0\xff\n", 3), 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const fs::path file = fs::path(folder.path()) / "a b" / "c" / "file.txt";
        if (c.before) {
            fs::create_directories(file.parent_path());
            writeText(file.string(), c.before);
        }
        const auto written = replaceFileDurably(file, c.contents, c.mode);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(readText(file.string()), c.contents);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // Only the permission and special bits are compared. The requested mode must hold even
        // where a file existed before, as in the 0600 case.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"file.txt"});
    }
}

// A regular file named blocker stops blocker/ from being made as a folder. The error text must
// contain that path, and the folder must still hold only blocker, with its text unchanged.
TEST(DurableFile, AFailureNamesTheFileAndChangesNothing) {
    TestFolder folder;
    // A folder that cannot be made: a file stands where it would go.
    const fs::path blocker = fs::path(folder.path()) / "blocker";
    writeText(blocker.string(), "not a folder");
    const auto written = replaceFileDurably(blocker / "file.txt", "text", 0644);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find(blocker.string()), std::string::npos) << written.error();
    EXPECT_EQ(readText(blocker.string()), "not a folder");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"blocker"});
}

// Removing a file that is already gone succeeds, but a path that names a directory is refused.
TEST(DurableFile, RemovesAFileAndToleratesOneThatIsGone) {
    TestFolder folder;
    const fs::path file = fs::path(folder.path()) / "file.txt";
    writeText(file.string(), "x");
    writeText((fs::path(folder.path()) / "other.txt").string(), "y");
    ASSERT_TRUE(removeFileDurably(file));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"other.txt"});
    EXPECT_TRUE(removeFileDurably(file));
    // A folder is no file to remove.
    const auto removed = removeFileDurably(folder.path());
    EXPECT_FALSE(removed);
}

}  // namespace
}  // namespace tessary::platform
