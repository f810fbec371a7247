#pragma once

// Whether WebKitGTK's sandbox for its web process can start on this system.
//
// WebKitGTK runs a sandboxed web process under bubblewrap, in new user, PID,
// network and IPC namespaces, and puts xdg-dbus-proxy between it and the
// session bus. Where either program is missing, or the system does not let
// an unprivileged user make namespaces (a kernel setting, a container, a
// security module), WebKitGTK does not fall back: the web process never
// starts, or the whole app aborts. The probe runs bubblewrap once with the
// same kinds of namespace and mounts, so the app can turn the sandbox on
// only where it will work, and say why where it will not.

#include <cstddef>
#include <string>

#include "core/Result.h"

namespace tessary::platform {

// The programs WebKitGTK runs for its sandbox, at the paths it was built
// with (Debian's).
struct WebSandboxTools {
    std::string bubblewrap = "/usr/bin/bwrap";
    std::string dbusProxy = "/usr/bin/xdg-dbus-proxy";
};

// The longest reason the probe gives; bubblewrap's own message is cut there.
inline constexpr std::size_t maxSandboxReasonBytes = 240;

// Success when the sandbox can start; otherwise why not, in one line of at
// most maxSandboxReasonBytes bytes of valid UTF-8. Blocks for as long as
// bubblewrap takes to start and end (a few milliseconds).
[[nodiscard]] Status probeWebSandbox(const WebSandboxTools& tools = {});

}  // namespace tessary::platform
