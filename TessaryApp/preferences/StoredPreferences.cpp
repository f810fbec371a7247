/*
 * Reads the stored appearance, notification and dock values, using the defaults for absent or
 * unreadable ones.
 */
#include "preferences/StoredPreferences.h"

namespace tessary::preferences {

StoredPreferences readStoredPreferences(const platform::Defaults& defaults) {
    StoredPreferences stored;
    // An appearance string that does not parse falls back to the system appearance.
    if (const auto raw = defaults.string(keys::appearance))
        stored.appearance =
            platform::appearanceFromRaw(*raw).value_or(platform::Appearance::system);
    stored.notifications = defaults.boolean(keys::notifications).value_or(false);
    const bool dock = defaults.boolean(keys::dock).value_or(true);
    // A hidden dock entry reads as shown when the menu-bar setting is false, so both are never
    // hidden.
    stored.showInDock = dock || !readShowInMenuBar(defaults);
    return stored;
}

bool readShowInMenuBar(const platform::Defaults& defaults) {
    return defaults.boolean(keys::menuBar).value_or(true);
}

}  // namespace tessary::preferences
