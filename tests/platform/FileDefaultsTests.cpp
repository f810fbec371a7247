// The settings file shared by running instances: no lost keys between
// processes, fresh reads after another instance writes, and a damaged file
// set aside rather than overwritten.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "platform/FileDefaults.h"

namespace tessary::platform {
namespace {

using testing::TestFolder;

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Child process body: writes its own keys, each a number of times, and exits
// with 0 only if every write succeeded.
[[noreturn]] void writeKeysAndExit(const std::string& path, const std::string& prefix, int keys,
                                   int rounds) {
    FileDefaults defaults(path);
    bool allWritten = true;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < keys; ++k) {
            allWritten =
                allWritten &&
                defaults.setNumber(prefix + std::to_string(k), round * 1000 + k).has_value();
        }
    }
    _exit(allWritten ? 0 : 1);
}

TEST(FileDefaults, TwoProcessesWritingDifferentKeysAtOnceLoseNothing) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    constexpr int keys = 10;
    constexpr int rounds = 15;
    const std::vector<std::string> prefixes{"Tessary.first.", "Tessary.second."};

    std::vector<pid_t> children;
    for (const auto& prefix : prefixes) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeKeysAndExit(path, prefix, keys, rounds);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    FileDefaults reader(path);
    for (const auto& prefix : prefixes) {
        for (int k = 0; k < keys; ++k) {
            EXPECT_EQ(reader.number(prefix + std::to_string(k)), (rounds - 1) * 1000 + k)
                << prefix << k;
        }
    }
    // Only the file and its lock remain: no temporary files, nothing set aside.
    EXPECT_EQ(filesIn(folder.path()),
              (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));
}

// Child process body: adds its own marks, one update at a time, to the list
// held under one key, and exits with 0 only if every update was saved.
[[noreturn]] void addMarksAndExit(const std::string& path, std::uint8_t mark, int count) {
    FileDefaults defaults(path);
    bool allSaved = true;
    for (int i = 0; i < count; ++i) {
        allSaved = allSaved && defaults
                                   .updateData("Tessary.marks",
                                               [mark](const std::optional<Bytes>& current) {
                                                   Bytes next = current.value_or(Bytes{});
                                                   next.push_back(mark);
                                                   return std::optional<Bytes>(next);
                                               })
                                   .has_value();
    }
    _exit(allSaved ? 0 : 1);
}

TEST(FileDefaults, TwoProcessesUpdatingOneKeyAtOnceLoseNothing) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    constexpr int count = 20;
    const std::vector<std::uint8_t> marks{'a', 'b'};

    std::vector<pid_t> children;
    for (const auto mark : marks) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            addMarksAndExit(path, mark, count);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto held = FileDefaults(path).data("Tessary.marks");
    ASSERT_TRUE(held);
    for (const auto mark : marks) {
        EXPECT_EQ(std::count(held->begin(), held->end(), mark), count) << char(mark);
    }
}

TEST(FileDefaults, AnUpdateThatChangesNothingLeavesTheFileAlone) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    FileDefaults defaults(path);
    ASSERT_TRUE(defaults.setData("Tessary.journal", Bytes{1, 2}));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    std::vector<std::optional<Bytes>> seen;
    const auto keep = [&](const std::optional<Bytes>& current) {
        seen.push_back(current);
        return std::optional<Bytes>();
    };
    const auto same = [&](const std::optional<Bytes>& current) { return current; };
    ASSERT_TRUE(defaults.updateData("Tessary.journal", keep));
    ASSERT_TRUE(defaults.updateData("Tessary.journal", same));
    ASSERT_TRUE(defaults.updateData("Tessary.missing", keep));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(seen, (std::vector<std::optional<Bytes>>{Bytes{1, 2}, std::nullopt}));
}

TEST(FileDefaults, AnInstanceReadsWhatAnotherInstanceWroteAfterItsOwnRead) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    FileDefaults first(path);
    FileDefaults second(path);
    ASSERT_TRUE(first.setString("Tessary.repository", "/one"));
    EXPECT_EQ(second.string("Tessary.repository"), "/one");
    ASSERT_TRUE(second.setString("Tessary.repository", "/two"));
    ASSERT_TRUE(second.setBoolean("Tessary.dock", false));
    EXPECT_EQ(first.string("Tessary.repository"), "/two");
    EXPECT_EQ(first.boolean("Tessary.dock"), false);
    // A key written by the first instance after that keeps the second's keys.
    ASSERT_TRUE(first.setBoolean("Tessary.menuBar", true));
    FileDefaults third(path);
    EXPECT_EQ(third.string("Tessary.repository"), "/two");
    EXPECT_EQ(third.boolean("Tessary.dock"), false);
    EXPECT_EQ(third.boolean("Tessary.menuBar"), true);
}

TEST(FileDefaults, TheFileAndItsFolderAreCreatedPrivate) {
    TestFolder folder;
    const std::string path = folder / "config/tessary/defaults.json";
    FileDefaults defaults(path);
    ASSERT_TRUE(defaults.setString("Tessary.repository", "/r"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder / "config/tessary").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// How the damaged file is first met: by a read, or by a write.
enum class FirstUse { read, write };

TEST(FileDefaults, AFileThatDoesNotParseIsSetAsideAndReportedOnce) {
    struct Case {
        std::string contents;
        FirstUse firstUse;
    };
    const std::vector<Case> cases{
        {"{\"Tessary.repository\": \"/r\"", FirstUse::read},
        {"{\"Tessary.repository\": \"/r\"", FirstUse::write},
        {"[\"an array\"]", FirstUse::read},
        {"", FirstUse::write},
        {"\xff\xfe not text", FirstUse::read},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const std::string path = folder / "defaults.json";
        testing::writeText(path, c.contents);
        std::vector<std::string> reports;
        FileDefaults defaults(path, [&](const std::string& m) { reports.push_back(m); });

        if (c.firstUse == FirstUse::read) {
            EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);
        }
        ASSERT_TRUE(defaults.setString("Tessary.appearance", "dark"));
        EXPECT_EQ(defaults.string("Tessary.appearance"), "dark");
        EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);

        ASSERT_EQ(reports.size(), 1u) << c.contents;
        std::string aside;
        for (const auto& name : filesIn(folder.path())) {
            if (name.starts_with("defaults.json.corrupt-")) {
                aside = folder / name;
            }
        }
        ASSERT_FALSE(aside.empty()) << c.contents;
        EXPECT_EQ(testing::readText(aside), c.contents);
        EXPECT_NE(reports.front().find(aside), std::string::npos) << reports.front();
        // A fresh instance reads the new file without any further report.
        FileDefaults later(path, [&](const std::string& m) { reports.push_back(m); });
        EXPECT_EQ(later.string("Tessary.appearance"), "dark");
        EXPECT_EQ(reports.size(), 1u);
    }
}

TEST(FileDefaults, ACopySetAsideEarlierIsNeverReplaced) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    std::vector<std::string> reports;
    FileDefaults defaults(path, [&](const std::string& m) { reports.push_back(m); });
    for (const std::string contents : {"first damage", "second damage"}) {
        testing::writeText(path, contents);
        EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);
    }
    ASSERT_EQ(reports.size(), 2u);
    std::vector<std::string> kept;
    for (const auto& name : filesIn(folder.path())) {
        if (name.starts_with("defaults.json.corrupt-")) {
            kept.push_back(testing::readText(folder / name));
        }
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST(FileDefaults, AFileThatCannotBeReadIsNeitherOverwrittenNorMoved) {
    TestFolder folder;
    // A folder where the file should be: reading fails whatever the user's
    // rights (tests may run as root, who reads any file).
    const std::string path = folder / "defaults.json";
    std::filesystem::create_directory(path);
    testing::writeText(path + "/keep", "x");
    std::vector<std::string> reports;
    FileDefaults defaults(path, [&](const std::string& m) { reports.push_back(m); });

    EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);
    EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);
    EXPECT_EQ(reports.size(), 1u);
    const auto written = defaults.setString("Tessary.repository", "/r");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("Tessary could not"), std::string::npos) << written.error();
    EXPECT_EQ(testing::readText(path + "/keep"), "x");
}

}  // namespace
}  // namespace tessary::platform
