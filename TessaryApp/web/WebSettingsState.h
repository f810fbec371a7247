#pragma once

// The settings block of the page's state document: the app's version and what
// the updater, the telemetry switch and the preferences currently say.

#include <boost/json/object.hpp>
#include <optional>
#include <string>

#include "core/BundleInfo.h"
#include "platform/AppearanceService.h"
#include "platform/LoginItemService.h"
#include "platform/MenuEntryService.h"

namespace tessary::web {

struct WebSettingsState {
    struct Updates {
        bool configured = false;  // an updater exists
        bool automatic = false;
        bool canCheck = false;
        // The bundle belongs to the package manager, which updates it.
        bool managedBySystem = false;
        bool operator==(const Updates&) const = default;
    };

    struct Telemetry {
        bool available = false;
        bool enabled = false;
        bool saving = false;
        std::optional<std::string> error;
        bool operator==(const Telemetry&) const = default;
    };

    // The desktop preferences; the key keeps its historical name because the
    // page reads it.
    struct Mac {
        platform::Appearance appearance = platform::Appearance::system;
        platform::LoginItem launchAtLogin = platform::LoginItem::off;
        bool notifications = false;
        bool notificationsBlocked = false;
        bool menuBar = true;
        bool dock = true;
        // Linux only: whether a tray host shows the tray item, and whether
        // the desktop can leave the window out of its taskbar at all.
        bool trayShown = false;
        bool taskbarHideable = true;
        std::optional<std::string> error;
        // Linux only: why WebKit's sandbox could not start on this system,
        // so the page runs without it; nothing while it runs inside it.
        std::optional<std::string> sandboxOff;
        // A portable bundle's own menu entry ("unavailable" for an installed
        // app), and whether the page offers it now.
        platform::MenuEntry menuEntry = platform::MenuEntry::unavailable;
        bool menuEntryOffer = false;
        bool operator==(const Mac&) const = default;
    };

    std::string version = "development";
    Updates updates;
    Telemetry telemetry;
    Mac mac;

    // The version comes from the bundle; the rest is given as it stands.
    [[nodiscard]] static WebSettingsState make(const core::BundleInfo& bundle, Updates updates,
                                               Telemetry telemetry, Mac mac);

    // The block as JSON; absent errors (and an absent sandboxOff) are left
    // out.
    [[nodiscard]] boost::json::object toJSON() const;

    bool operator==(const WebSettingsState&) const = default;
};

}  // namespace tessary::web
