// Unpacking the bundle archive: a real bundle comes out whole, and nothing in
// an archive can write outside the folder it is unpacked into.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFolder.h"
#include "UpdateFixtures.h"
#include "updates/BundleArchive.h"
#include "updates/HttpsClient.h"
#include "updates/Installation.h"

namespace tessary::updates {
namespace {

using testing::ArchiveItem;
using Type = ArchiveItem::Type;

TEST(BundleArchive, EntryNamesStayInsideTheBundleFolder) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Tessary", "Tessary"},
        {"Tessary/", "Tessary"},
        {"./Tessary/Resources/Info.json", "Tessary/Resources/Info.json"},
        {"Tessary/./Resources/", "Tessary/Resources"},
        {"/Tessary/tessary-desktop", std::nullopt},
        {"Tessary/../etc/passwd", std::nullopt},
        {"../Tessary/tessary-desktop", std::nullopt},
        {"Tessary//Resources", std::nullopt},
        {"TessaryX/file", std::nullopt},
        {"Other/Tessary/file", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(safeEntryPath(name), expected) << name;

    const std::pair<const char*, bool> targets[] = {
        {"IBMPlexMono-Regular.ttf", true},
        {"Fonts/a.ttf", true},
        {"./a", true},
        {"../tessary", false},
        {"a/../../x", false},
        {"/etc/passwd", false},
        {"", false},
        {"..", false},
    };
    for (const auto& [target, safe] : targets)
        EXPECT_EQ(isSafeLinkTarget(target), safe) << target;
}

class BundleArchiveTest : public ::testing::Test {
  protected:
    BundleArchiveTest() {
        testing::writeBundle(source, "200", "2.0");
        std::filesystem::create_symlink("IBMPlexMono-Regular.ttf",
                                        source / "Resources" / "Fonts" / "current.ttf");
        std::filesystem::create_directories(destination);
        std::filesystem::create_directories(bystander);
        testing::writeFile(bystander / "keep.txt", "mine");
    }

    tessary::testing::TestFolder folder;
    std::filesystem::path root{folder.path()};
    std::filesystem::path source = root / "release" / "Tessary";
    std::filesystem::path sandbox = root / "sandbox";
    std::filesystem::path destination = sandbox / "unpacked";
    std::filesystem::path bystander = sandbox / "bystander";
    std::filesystem::path archive = root / "tessary-2.0-linux-amd64.tar.xz";
};

TEST_F(BundleArchiveTest, UnpacksAWholeBundle) {
    testing::writeArchive(archive, testing::itemsOf(source, "Tessary"));
    const auto unpacked = unpackBundleArchive(archive.string(), destination, {});
    ASSERT_TRUE(unpacked) << unpacked.error().text;
    EXPECT_EQ(testing::treePicture(destination / "Tessary", false),
              testing::treePicture(source, false));
    Release release;
    release.build = 200;
    release.version = "2.0";
    EXPECT_TRUE(checkBundle(destination / "Tessary", release));
    release.version = "2.0.1";
    EXPECT_FALSE(checkBundle(destination / "Tessary", release));
}

TEST_F(BundleArchiveTest, RefusesEveryEntryThatCouldReachOutside) {
    struct Case {
        const char* name;
        ArchiveItem entry;
    };
    const Case cases[] = {
        {"absolute path", {"/tmp/tessary-escape", Type::file, "x"}},
        {"climbing path", {"Tessary/../escape", Type::file, "x"}},
        {"outside the bundle folder", {"Other/file", Type::file, "x"}},
        {"link that climbs", {"Tessary/up", Type::link, "../bystander"}},
        {"link to an absolute path", {"Tessary/passwd", Type::link, "/etc/passwd"}},
        {"link that climbs inside its target", {"Tessary/x", Type::link, "Resources/../../.."}},
        {"hard link", {"Tessary/again", Type::hardLink, "Tessary/tessary-desktop"}},
        {"device", {"Tessary/null", Type::device}},
        {"pipe", {"Tessary/pipe", Type::fifo}},
        {"set-user-ID file is fine but its bit is not kept",
         {"Tessary/setuid", Type::file, "x", 04755}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(destination);
        std::filesystem::create_directories(destination);
        auto items = testing::itemsOf(source, "Tessary");
        items.push_back(c.entry);
        testing::writeArchive(archive, items);
        const auto before = testing::treePicture(bystander);

        const auto unpacked = unpackBundleArchive(archive.string(), destination, {});
        EXPECT_EQ(testing::treePicture(bystander), before) << "nothing outside changed";
        EXPECT_FALSE(std::filesystem::exists("/tmp/tessary-escape"));
        if (std::string_view(c.name).starts_with("set-user-ID")) {
            ASSERT_TRUE(unpacked);
            struct stat info {};
            ::lstat((destination / "Tessary" / "setuid").c_str(), &info);
            EXPECT_EQ(info.st_mode & 07777, 0755u);
            continue;
        }
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error(), UpdateError::make(UpdateError::Kind::archiveDamaged));
    }
}

TEST_F(BundleArchiveTest, RefusesArchivesThatAreNotBoundedBundles) {
    struct Case {
        const char* name;
        std::function<void()> make;
        UnpackLimits limits;
    };
    const auto items = testing::itemsOf(source, "Tessary");
    const Case cases[] = {
        {"not an archive", [&] { testing::writeFile(archive, "plain text"); }, {}},
        {"an empty archive", [&] { testing::writeArchive(archive, {}); }, {}},
        {"more bytes than allowed", [&] { testing::writeArchive(archive, items); }, {100, 1000}},
        {"more entries than allowed", [&] { testing::writeArchive(archive, items); }, {1 << 20, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const auto unpacked = unpackBundleArchive(archive.string(), destination, c.limits);
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error().kind, UpdateError::Kind::archiveDamaged);
    }
}

// A full disk cannot be made on demand without a file system of the test's
// own, so the test caps the size of files this process may write: the
// kernel then refuses writes past the cap (EFBIG) as it refuses them on a
// full disk (ENOSPC), and both read as "no space". Each case runs in a child
// process so the cap stays there.
TEST_F(BundleArchiveTest, AFullDiskIsSaidAsSuch) {
    struct Case {
        const char* name;
        std::function<std::optional<UpdateError>()> write;
    };
    testing::writeFile(source / "Resources" / "big.bin", std::string(64 * 1024, 'x'));
    testing::writeArchive(archive, testing::itemsOf(source, "Tessary"));
    const Case cases[] = {
        {"saving the download",
         [&]() -> std::optional<UpdateError> {
             auto sink = FileSink::create((root / "update.tar.xz").string());
             if (!sink)
                 return sink.error();
             const std::string bytes(64 * 1024, 'x');
             auto written =
                 (*sink)->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
             if (!written)
                 return written.error();
             return std::nullopt;
         }},
        {"unpacking",
         [&]() -> std::optional<UpdateError> {
             auto unpacked = unpackBundleArchive(archive.string(), destination, {});
             if (!unpacked)
                 return unpacked.error();
             return std::nullopt;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit cap{16 * 1024, 16 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &cap);
            const auto error = c.write();
            ::_exit(error && *error == UpdateError::make(UpdateError::Kind::noSpace) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
}  // namespace tessary::updates
