// The terminal hand-off when the temporary folder is mounted noexec, as
// hardened systems often have it: the terminal still runs the script (the
// shell reads it), the program gets its arguments, and the script removes
// itself and its folder. run-on-noexec-folder.sh runs this inside a private
// mount namespace with a fresh noexec tmpfs and names it in
// TESSARY_NOEXEC_FOLDER.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "TestFolder.h"
#include "WaitUntil.h"
#include "integrations/TerminalHandoff.h"
#include "platform/GioDesktopServices.h"

namespace tessary::integrations {
namespace {

using testing::TestFolder;

TEST(TerminalHandoffOnANoexecFolder, TheScriptRunsAndRemovesItself) {
    const char* mounted = std::getenv("TESSARY_NOEXEC_FOLDER");
    ASSERT_NE(mounted, nullptr) << "run through run-on-noexec-folder.sh";
    struct statvfs info {};
    ASSERT_EQ(statvfs(mounted, &info), 0) << mounted;
    ASSERT_NE(info.f_flag & ST_NOEXEC, 0u) << mounted << " is not mounted noexec";

    // The terminal and the work folder live outside the noexec mount.
    TestFolder tools;
    std::filesystem::create_directory(tools / "bin");
    // Like xterm: "-e", then the command it runs.
    testing::writeScript(tools / "bin/xterm", "shift\nexec \"$@\"");
    platform::GioDesktopServices::Environment environment;
    environment.terminals.path = tools / "bin";
    platform::GioDesktopServices desktop(environment);
    const std::string report = tools / "report.json";

    std::vector<HandoffError> failures;
    const auto opened =
        TerminalHandoff::open(desktop, TESSARY_HANDOFF_PROBE, {report, "login"}, tools.path(), {},
                              {"/home/me", mounted, "/usr/bin:/bin"},
                              [&](const HandoffError& error) { failures.push_back(error); });
    ASSERT_TRUE(opened) << opened.error().description;

    ASSERT_TRUE(waitUntil([&] { return g_file_test(report.c_str(), G_FILE_TEST_EXISTS); }))
        << (failures.empty() ? "no report" : failures.front().description);
    EXPECT_NE(testing::readText(report).find("\"login\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(mounted)) << "the script stayed behind";
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace tessary::integrations
