// What is wrong with a folder the engine is to work in, in the words the
// user reads, for each way a path can fail to be a usable folder.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/FolderCheck.h"

namespace tessary::bridge {
namespace {

namespace fs = std::filesystem;

TEST(FolderCheck, SaysWhatKeepsTheEngineFromAFolder) {
    gchar* made = g_dir_make_tmp("tessary-folder-check-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    const fs::path root(made);
    g_free(made);
    fs::create_directories(root / "folder with spaces");
    std::ofstream(root / "file") << "text";
    fs::create_directory_symlink(root / "folder with spaces", root / "link to folder");
    fs::create_symlink(root / "nowhere", root / "dangling");
    fs::create_symlink(root / "loop", root / "loop");

    struct Case {
        fs::path given;
        std::optional<std::string> problem;
    };
    const auto text = [](const fs::path& path, const char* words) {
        return std::optional<std::string>(path.string() + words);
    };
    const Case cases[] = {
        {root / "folder with spaces", std::nullopt},
        {root / "link to folder", std::nullopt},
        {root / "missing", text(root / "missing", " does not exist.")},
        {root / "dangling", text(root / "dangling", " does not exist.")},
        {root / "file" / "below", text(root / "file" / "below", " does not exist.")},
        {root / "file", text(root / "file", " is not a folder.")},
        {"/dev/null", text("/dev/null", " is not a folder.")},
        {root / "loop", text(root / "loop", " cannot be read.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderProblem(c.given.string()), c.problem) << c.given;
    fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::bridge
