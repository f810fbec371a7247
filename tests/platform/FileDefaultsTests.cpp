// The settings file shared by running instances: no lost keys between
// processes, fresh reads after another instance writes, and a damaged file
// set aside rather than overwritten.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "platform/FileDefaults.h"

namespace tessary::platform {
namespace {

using testing::TestFolder;

// Returns the entry names in the folder, sorted, so a whole listing can be compared with an
// expected vector.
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
    // Runs in a forked child. The _exit below skips the child's atexit handlers and static
    // destructors, so only the parent process reports gtest results.
    FileDefaults defaults(path);
    bool allWritten = true;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < keys; ++k) {
            // The && short-circuits, so no further writes are tried after the first failure.
            allWritten =
                allWritten &&
                defaults.setNumber(prefix + std::to_string(k), round * 1000 + k).has_value();
        }
    }
    _exit(allWritten ? 0 : 1);
}

// Two children each write their own ten keys fifteen times, at the same moment. If a writer could
// read, change and replace the file while the other was doing the same, one child's keys would
// vanish. Afterwards each key must hold its last round's value: key 3 of either prefix reads
// 14*1000+3 = 14003.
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
        // Waiting on each child both reaps it and collects its exit status, which must be a normal
        // exit with code 0.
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
                                                   // An absent key starts from an empty list; returning
                                                   // the extended list asks updateData to store it.
                                                   Bytes next = current.value_or(Bytes{});
                                                   next.push_back(mark);
                                                   return std::optional<Bytes>(next);
                                               })
                                   .has_value();
    }
    _exit(allSaved ? 0 : 1);
}

// Two children each append their own mark twenty times to one key through updateData. Because each
// update works from the list as it stands during that update, the final list must hold exactly
// twenty of each mark whatever the interleaving. Only counts are checked, not order.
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

// Three updates change nothing: the callback returns nullopt for a present key, returns the
// current value unchanged, or returns nullopt for a missing key. A rewrite by rename would give
// the file a new inode, so an unchanged st_ino shows the file was left in place.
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
    // Only the keep callback records what it saw: the stored bytes for the existing key, then
    // nullopt for the missing one.
    EXPECT_EQ(seen, (std::vector<std::optional<Bytes>>{Bytes{1, 2}, std::nullopt}));
}

// Each read must see the file as it is now, not a copy held from an earlier read. Each write must
// merge into what is on disk: first's menuBar write keeps the repository and dock keys that second
// wrote.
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

// The missing parent folders and the file are all created. Masking with 0777 compares permission
// bits only, which must be owner-only: 0600 for the file and 0700 for the folder.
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

// Covers a truncated object, an array at the top, an empty file, and bytes that are not text, each
// met first by a read or by a write. Afterwards a write must succeed and the old repository key
// must be gone. Exactly one report must name the copy set aside, which keeps the damaged bytes
// unchanged.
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
        // The second constructor argument receives report messages; here they are collected so
        // they can be counted.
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
            // The set-aside copy's full name is not known in advance, so it is found by its
            // prefix.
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

// One instance meets two different damaged files in turn. Each must be set aside under its own
// name, giving two reports and two kept copies.
TEST(FileDefaults, ACopySetAsideEarlierIsNeverReplaced) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    std::vector<std::string> reports;
    FileDefaults defaults(path, [&](const std::string& m) { reports.push_back(m); });
    for (const std::string contents : {"first damage", "second damage"}) {
        // The file is rewritten directly between reads, so the instance must notice that the file
        // changed since its last read.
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
    // The names of the kept copies are not known, so the contents are sorted before they are
    // compared.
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

    // Two failed reads produce only one report. The write after them fails with an error text, and
    // the blocking folder's contents stay as they were.
    EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);
    EXPECT_EQ(defaults.string("Tessary.repository"), std::nullopt);
    EXPECT_EQ(reports.size(), 1u);
    const auto written = defaults.setString("Tessary.repository", "/r");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("Tessary could not"), std::string::npos) << written.error();
    EXPECT_EQ(testing::readText(path + "/keep"), "x");
}

// Parses into a discarded value using an error code instead of an exception, so unparsable text
// shows up as a failed EXPECT rather than a thrown exception.
bool parsesAsJson(const std::string& text) {
    boost::json::error_code error;
    (void)boost::json::parse(text, error);
    return !error;
}

// Returns the names of files set aside as damaged copies of defaults.json.
std::vector<std::string> setAsideIn(const TestFolder& folder) {
    std::vector<std::string> names;
    for (const auto& name : filesIn(folder.path())) {
        if (name.starts_with("defaults.json.corrupt-")) {
            names.push_back(name);
        }
    }
    return names;
}

// A member is written back exactly as it was read when another key changes:
// numbers a double holds only roughly, or not at all, and forms this version
// does not write itself stay byte for byte, and the file still parses.
TEST(FileDefaults, EveryMemberSurvivesAnotherKeysWriteExactlyAsItWasRead) {
    // A 112-digit integer, far larger than any 64-bit integer can hold.
    const std::string digits112(112, '7');
    const std::vector<std::string> kept{
        "1e400",
        "-1e400",
        "1E+400",
        "4e-400",
        digits112,
        "-" + digits112 + ".5e-3",
        "18446744073709551616",
        "0.1000000000000000055511151231257827021181583404541015625",
        "1.0",
        "1e2",
        "-0",
        "{\"deep\": [1e400, 123456789012345678901234567890, {\"$data\": \"AA==\"}]}",
        "\"caf\\u00e9 \\ud83d\\ude00\"",
    };
    // Plants each raw member text beside Tessary.flag. Three writes to other keys (add one, remove
    // the flag, add it back) each rewrite the file, and the kept member must survive as the same
    // text, found by substring search.
    for (const auto& raw : kept) {
        TestFolder folder;
        const std::string path = folder / "defaults.json";
        const std::string member = "\"Tessary.kept\":" + raw;
        testing::writeText(path, "{" + member + ",\"Tessary.flag\":true}\n");
        FileDefaults defaults(path);
        ASSERT_TRUE(defaults.setString("Tessary.new", "x")) << raw;
        ASSERT_TRUE(defaults.remove("Tessary.flag")) << raw;
        ASSERT_TRUE(defaults.setBoolean("Tessary.flag", false)) << raw;

        const std::string text = testing::readText(path);
        EXPECT_NE(text.find(member), std::string::npos) << text;
        EXPECT_TRUE(parsesAsJson(text)) << text;
        EXPECT_EQ(setAsideIn(folder), std::vector<std::string>()) << raw;
        // A fresh instance must still read the keys written around the kept member.
        FileDefaults later(path);
        EXPECT_EQ(later.string("Tessary.new"), "x") << raw;
        EXPECT_EQ(later.boolean("Tessary.flag"), false) << raw;
    }
}

// A value with no faithful form in memory (a number beyond a double's range
// reads as infinity) reads as absent for its own key; every other key reads
// as usual.
TEST(FileDefaults, AValueBeyondADoublesRangeReadsAsAbsentForItsKeyAlone) {
    TestFolder folder;
    const std::string path = folder / "defaults.json";
    testing::writeText(path,
                       R"({"Tessary.big": 1e400, "Tessary.inside": {"x": [-1e999]},
                           "Tessary.fine": 2.5, "Tessary.appearance": "dark"})");
    FileDefaults defaults(path);
    // 1e400 overflows a double, so the number getter gives nothing. The nested -1e999 makes the
    // whole dictionary absent, while the other two keys read normally.
    EXPECT_EQ(defaults.number("Tessary.big"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("Tessary.inside"), std::nullopt);
    EXPECT_EQ(defaults.number("Tessary.fine"), 2.5);
    EXPECT_EQ(defaults.string("Tessary.appearance"), "dark");

    // The app's own value under that key replaces it; removing it removes it.
    ASSERT_TRUE(defaults.setNumber("Tessary.big", 7));
    // A fresh instance confirms that the app's 7 replaced the unreadable value on disk.
    EXPECT_EQ(FileDefaults(path).number("Tessary.big"), 7);
    ASSERT_TRUE(defaults.remove("Tessary.inside"));
    // The key name missing from the file text shows that the member was dropped entirely.
    EXPECT_EQ(testing::readText(path).find("Tessary.inside"), std::string::npos);
}

// Nothing is written that would not read back: such a value is refused, the
// file stays as it was, and no later reader has to set it aside.
TEST(FileDefaults, AValueThatWouldNotReadBackIsRefusedAndTheFileKept) {
    struct Case {
        const char* name;
        std::function<Status(FileDefaults&)> write;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Each case would fail to read back for one reason: bytes that are not valid UTF-8 in a value,
    // in a key or in a dictionary key, or a non-finite number inside a dictionary.
    const Case cases[] = {
        {"text that is not UTF-8",
         [](FileDefaults& d) { return d.setString("Tessary.repository", "/home/caf\xe9"); }},
        {"a lone continuation byte",
         [](FileDefaults& d) { return d.setString("Tessary.repository", "\x80"); }},
        {"a key that is not UTF-8",
         [](FileDefaults& d) { return d.setBoolean("Tessary.\xff", true); }},
        {"infinity inside a dictionary",
         [&](FileDefaults& d) {
             return d.setDictionary("Tessary.workspaceSizes", {{"width", infinity}});
         }},
        {"not a number inside a dictionary",
         [](FileDefaults& d) {
             return d.setDictionary("Tessary.workspaceSizes",
                                    {{"width", std::numeric_limits<double>::quiet_NaN()}});
         }},
        {"text that is not UTF-8 inside a dictionary",
         [](FileDefaults& d) {
             return d.setDictionary("Tessary.workspaceSizes", {{"caf\xe9", 1}});
         }},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const std::string path = folder / "defaults.json";
        FileDefaults defaults(path);
        ASSERT_TRUE(defaults.setString("Tessary.appearance", "dark"));
        const std::string before = testing::readText(path);

        // The refused write leaves the file byte for byte as before. A later instance still reads
        // it and writes to it normally, and nothing is set aside.
        EXPECT_FALSE(c.write(defaults)) << c.name;
        EXPECT_EQ(testing::readText(path), before) << c.name;
        FileDefaults later(path);
        EXPECT_EQ(later.string("Tessary.appearance"), "dark") << c.name;
        EXPECT_TRUE(later.setBoolean("Tessary.menuBar", false)) << c.name;
        EXPECT_EQ(FileDefaults(path).string("Tessary.appearance"), "dark") << c.name;
        EXPECT_EQ(setAsideIn(folder), std::vector<std::string>()) << c.name;
    }
}

}  // namespace
}  // namespace tessary::platform
