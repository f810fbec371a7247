/*
 * Builds the settings block of the page's state and turns it into the JSON object the page reads:
 * the version string beside one nested object each for updates, telemetry and the desktop
 * preferences. make takes only the version from the bundle and keeps the rest as given; toJSON
 * writes enum values through platform::rawValue.
 */
#include "web/WebSettingsState.h"

namespace tessary::web {

WebSettingsState WebSettingsState::make(const core::BundleInfo& bundle, Updates updates,
                                        Telemetry telemetry, Mac mac) {
    return {bundle.version(), updates, std::move(telemetry), std::move(mac)};
}

boost::json::object WebSettingsState::toJSON() const {
    boost::json::object updatesJSON{
        {"configured", updates.configured},
        {"automatic", updates.automatic},
        {"canCheck", updates.canCheck},
        {"managedBySystem", updates.managedBySystem},
    };
    boost::json::object telemetryJSON{
        {"available", telemetry.available},
        {"enabled", telemetry.enabled},
        {"saving", telemetry.saving},
    };
    // An optional string is added only when it holds a value, so the page finds the key missing
    // rather than null; the key order here does not matter, because the workspace document
    // re-encodes this object with sorted keys.
    if (telemetry.error)
        telemetryJSON["error"] = *telemetry.error;
    boost::json::object macJSON{
        {"appearance", platform::rawValue(mac.appearance)},
        {"launchAtLogin", platform::rawValue(mac.launchAtLogin)},
        {"notifications", mac.notifications},
        {"notificationsBlocked", mac.notificationsBlocked},
        {"menuBar", mac.menuBar},
        {"dock", mac.dock},
        {"trayShown", mac.trayShown},
        {"taskbarHideable", mac.taskbarHideable},
        {"menuEntry", platform::rawValue(mac.menuEntry)},
        {"menuEntryOffer", mac.menuEntryOffer},
    };
    if (mac.sandboxOff)
        macJSON["sandboxOff"] = *mac.sandboxOff;
    if (mac.error)
        macJSON["error"] = *mac.error;
    return {
        {"version", version},
        {"updates", std::move(updatesJSON)},
        {"telemetry", std::move(telemetryJSON)},
        {"mac", std::move(macJSON)},
    };
}

}  // namespace tessary::web
