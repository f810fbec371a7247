// The probe for WebKit's sandbox, with stand-ins for bubblewrap that succeed,
// refuse as bubblewrap does where namespaces are not allowed, or are absent.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TestFolder.h"
#include "platform/WebSandboxProbe.h"

namespace tessary::platform {
namespace {

using tessary::testing::TestFolder;

// Writes the body after a /bin/sh shebang, sets mode 0755 and returns the path for use as a fake
// tool; unlike writeScript it adds no newline, so each body ends with its own.
std::string script(const TestFolder& folder, const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    tessary::testing::writeText(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Each case hands probeWebSandbox a bubblewrap path and an xdg-dbus-proxy path and expects either
// success or an exact reason. Going by the cases, only the first stderr line is kept, so "more" is
// dropped; a silent failure gets a fixed text; and a missing program is named with its path.
TEST(WebSandboxProbe, SaysWhyTheSandboxCannotStart) {
    TestFolder folder;
    const std::string proxy = script(folder, "proxy", "exit 0\n");
    // One line of 400 bytes, expected back as its first maxSandboxReasonBytes bytes.
    const std::string longLine(400, 'x');
    struct Case {
        const char* name;
        WebSandboxTools tools;
        std::optional<std::string> reason;  // nothing: it can start
    };
    // The stand-in that succeeds runs the program after bubblewrap's
    // fifteen options, as bubblewrap would.
    const Case cases[] = {
        {"a bubblewrap that runs the program",
         {script(folder, "ok", "shift 15; exec \"$@\"\n"), proxy},
         std::nullopt},
        {"no namespaces allowed",
         {script(folder, "refused",
                 "echo 'bwrap: No permissions to create a new namespace, likely because the "
                 "kernel does not allow non-privileged user namespaces.' >&2\necho more >&2\n"
                 "exit 1\n"),
          proxy},
         "bwrap: No permissions to create a new namespace, likely because the kernel does not "
         "allow non-privileged user namespaces."},
        {"a long message",
         {script(folder, "long", "echo " + longLine + " >&2\nexit 1\n"), proxy},
         std::string(maxSandboxReasonBytes, 'x')},
        {"a silent failure",
         {script(folder, "silent", "exit 3\n"), proxy},
         "bubblewrap could not make its namespaces"},
        {"no bubblewrap",
         {folder / "missing", proxy},
         "bubblewrap (" + folder / "missing" + ") is not installed"},
        {"no D-Bus proxy",
         {script(folder, "ok2", "exit 0\n"), folder / "no-proxy"},
         "xdg-dbus-proxy (" + folder / "no-proxy" + ") is not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto probed = probeWebSandbox(c.tools);
        // Success is expected exactly when the case gives no reason.
        EXPECT_EQ(probed.has_value(), !c.reason);
        // The text is compared only when a failure was both expected and returned, so error() is
        // never read from a success.
        if (c.reason && !probed) {
            EXPECT_EQ(probed.error(), *c.reason);
        }
    }
}

}  // namespace
}  // namespace tessary::platform
