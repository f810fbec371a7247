#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/DesktopBridging.h"
#include "core/Scheduler.h"
#include "integrations/TerminalHandoff.h"
#include "platform/Defaults.h"
#include "platform/DesktopServices.h"
#include "platform/FolderChooser.h"

namespace tessary::store {

// Whether the store reads and writes its state in the user defaults. The
// remembered folder is read at start either way.
enum class RememberRepository { no, yes };

// Everything the store is given from outside. The app fills it from its own
// process; tests hand in fakes and a virtual clock. Every member but the three
// seams has a default, so designated initializers can name only what differs.
struct AppStoreContext {
    using Seconds = std::chrono::duration<double>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    core::Scheduler& scheduler;
    platform::DesktopServices& desktop;
    platform::FolderChooser& folderChooser;
    // The user defaults; absent means nothing is read or written.
    platform::Defaults* defaults = nullptr;
    RememberRepository remember = RememberRepository::yes;
    // The engine bridge; absent means a BridgeClient that finds the engine in
    // the app's own bundle.
    std::unique_ptr<bridge::DesktopBridging> bridge = nullptr;
    // The waits before each automatic restart of a lost engine.
    std::vector<Seconds> reconnectDelays = defaultReconnectDelays();
    // The app's command line (program name first) and environment.
    std::vector<std::string> arguments = {};
    std::map<std::string, std::string> environment = {};
    // The bundle's CFBundleDisplayName when it is text.
    std::optional<std::string> bundleDisplayName = std::nullopt;
    // Where terminal hand-off scripts go and what they put on PATH.
    integrations::TerminalHandoff::Host handoffHost =
        integrations::TerminalHandoff::Host::current();
    // The wall clock, for the sketchbook's dates.
    WallClock wallClock = [] { return std::chrono::system_clock::now(); };

    // 1, 3, 10, 30 and 60 seconds.
    [[nodiscard]] static std::vector<Seconds> defaultReconnectDelays() {
        return {Seconds(1), Seconds(3), Seconds(10), Seconds(30), Seconds(60)};
    }
};

}  // namespace tessary::store
