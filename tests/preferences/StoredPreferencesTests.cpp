// Reading the preferences' keys at start-up.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <optional>

#include "platform/LoginItemService.h"
#include "platform/MemoryDefaults.h"
#include "preferences/StoredPreferences.h"

namespace tessary {
namespace {

using platform::Appearance;
using Raw = std::optional<boost::json::value>;
namespace keys = preferences::keys;

struct Case {
    const char* name;
    Raw appearance, notifications, dock, menuBar;
    Appearance expectedAppearance;
    bool expectedNotifications;
    bool expectedDock;
    bool expectedMenuBar;
};

TEST(StoredPreferencesTest, ReadsEachKeyWithItsDefaultForMissingOrWrongValues) {
    using boost::json::value;
    const Raw none;
    const Case cases[] = {
        {"nothing stored", none, none, none, none, Appearance::system, false, true, true},
        {"dark", value("dark"), none, none, none, Appearance::dark, false, true, true},
        {"light", value("light"), none, none, none, Appearance::light, false, true, true},
        {"unknown word", value("Dark"), none, none, none, Appearance::system, false, true, true},
        {"appearance not text", value(2), none, none, none, Appearance::system, false, true, true},
        {"notifications on", none, value(true), none, none, Appearance::system, true, true, true},
        {"notifications as text", none, value("true"), none, none, Appearance::system, false, true,
         true},
        {"dock hidden", none, none, value(false), none, Appearance::system, false, false, true},
        {"dock hidden, menu bar on", none, none, value(false), value(true), Appearance::system,
         false, false, true},
        {"both hidden", none, none, value(false), value(false), Appearance::system, false, true,
         false},
        {"dock hidden, menu bar not a Bool", none, none, value(false), value(0), Appearance::system,
         false, false, true},
        {"dock not a Bool", none, none, value("no"), value(false), Appearance::system, false, true,
         false},
        {"menu bar hidden", none, none, none, value(false), Appearance::system, false, true, false},
    };
    for (const auto& c : cases) {
        platform::MemoryDefaults defaults;
        const std::pair<const char*, const Raw*> stored[] = {
            {keys::appearance, &c.appearance},
            {keys::notifications, &c.notifications},
            {keys::dock, &c.dock},
            {keys::menuBar, &c.menuBar}};
        for (const auto& [key, raw] : stored)
            if (*raw)
                defaults.storeRaw(key, **raw);
        const auto writes = defaults.writeCount();

        const auto read = preferences::readStoredPreferences(defaults);
        EXPECT_EQ(read.appearance, c.expectedAppearance) << c.name;
        EXPECT_EQ(read.notifications, c.expectedNotifications) << c.name;
        EXPECT_EQ(read.showInDock, c.expectedDock) << c.name;
        EXPECT_EQ(preferences::readShowInMenuBar(defaults), c.expectedMenuBar) << c.name;
        EXPECT_EQ(defaults.writeCount(), writes) << c.name << ": reading must not write";
    }
}

TEST(StoredPreferencesTest, RawValuesRoundTrip) {
    for (const auto& [appearance, raw] : platform::appearanceRawValues) {
        EXPECT_EQ(platform::rawValue(appearance), raw);
        EXPECT_EQ(platform::appearanceFromRaw(raw), appearance);
    }
    EXPECT_EQ(platform::appearanceFromRaw(""), std::nullopt);
    EXPECT_EQ(platform::rawValue(platform::LoginItem::needsApproval), "needsApproval");
}

}  // namespace
}  // namespace tessary
