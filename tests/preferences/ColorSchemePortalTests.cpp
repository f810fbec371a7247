// Following the desktop's colour scheme through a settings portal on a
// private bus.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "platform/ColorSchemePortal.h"

namespace tessary {
namespace {

using platform::ColorScheme;
using platform::ColorSchemePortal;
using testing::PrivateBus;
using testing::spinUntil;

// Both the client's subscription and the fake's signals rely on these, so emitted SettingChanged
// signals carry the path and interface a portal client listens on.
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

// A settings portal with one value. Version 1 portals have only Read, and
// wrap the value in one variant more than ReadOne does.
class FakeSettingsPortal {
  public:
    // readOnly registers only Read; withReadOne registers both Read and ReadOne, so a client
    // calling ReadOne on a readOnly portal gets GDBus's unknown-method error.
    enum class Version { readOnly, withReadOne };

    FakeSettingsPortal(platform::gio::Ref<GDBusConnection> connection, Version version,
                       guint32 scheme)
        : connection_(std::move(connection)), version_(version), scheme_(scheme) {
        // Read is always declared; ReadOne is added only for withReadOne.
        const std::string methods =
            std::string(
                R"(<method name="Read"><arg type="s" direction="in"/>)"
                R"(<arg type="s" direction="in"/><arg type="v" direction="out"/></method>)") +
            (version == Version::withReadOne
                 ? R"(<method name="ReadOne"><arg type="s" direction="in"/>)"
                   R"(<arg type="s" direction="in"/><arg type="v" direction="out"/></method>)"
                 : "");
        const std::string xml = "<node><interface name=\"org.freedesktop.portal.Settings\">" +
                                methods + "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        // Shared by every instance; onMethod finds its portal through the `this` pointer passed as
        // user data at registration.
        static const GDBusInterfaceVTable vtable{onMethod, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection_.get(), portalPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // The name-acquired callback only flips owned_, and the constructor spins the main loop
        // until it does, so any client created afterwards finds the portal's well-known name
        // already owned.
        ownership_ = g_bus_own_name_on_connection(
            connection_.get(), "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<FakeSettingsPortal*>(data)->owned_ = true;
            },
            nullptr, this, nullptr);
        spinUntil([this] { return owned_; });
    }
    ~FakeSettingsPortal() {
        g_bus_unown_name(ownership_);
        g_dbus_connection_unregister_object(connection_.get(), registration_);
    }

    // Sent from the portal's own connection, so the sender is the owner of the portal name, unlike
    // a call to emitSettingChanged with another connection.
    void change(const char* nameSpace, const char* key, guint32 scheme) {
        emitSettingChanged(connection_.get(), nameSpace, key, scheme);
    }

    // Static so a test can broadcast from any connection; a null destination makes it a broadcast,
    // and the round trip makes the signal reach the bus before the caller goes on.
    static void emitSettingChanged(GDBusConnection* connection, const char* nameSpace,
                                   const char* key, guint32 scheme) {
        g_dbus_connection_emit_signal(
            connection, nullptr, portalPath, settingsInterface, "SettingChanged",
            g_variant_new("(ssv)", nameSpace, key, g_variant_new_uint32(scheme)), nullptr);
        testing::roundTrip(connection);
    }

    // Counts every Read and ReadOne call; tests wait on it to know the client has asked for the
    // value.
    int reads = 0;

  private:
    // One handler serves both methods; each reply is a (v), and Read nests one more variant, so
    // for scheme 1 Read answers (<<uint32 1>>) while ReadOne answers (<uint32 1>).
    static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                         gpointer data) {
        auto* self = static_cast<FakeSettingsPortal*>(data);
        ++self->reads;
        GVariant* value = g_variant_new_uint32(self->scheme_);
        if (std::string(method) == "Read")
            value = g_variant_new_variant(value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    platform::gio::Ref<GDBusConnection> connection_;
    Version version_;
    guint32 scheme_;
    guint registration_ = 0;
    guint ownership_ = 0;
    bool owned_ = false;
};

// SetUp skips the test when no private bus can start; `app` is the client's own connection,
// separate from each fake portal's, and `seen` keeps reported schemes in order.
class ColorSchemePortalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus.up())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        app = bus.connect();
    }

    void follow(ColorSchemePortal& source) {
        source.setChangeHandler([this](ColorScheme scheme) { seen.push_back(scheme); });
    }

    PrivateBus bus;
    platform::gio::Ref<GDBusConnection> app;
    std::vector<ColorScheme> seen;
};

// Each case builds a fresh portal and client, and the portal is destroyed at the end of the
// iteration, releasing the name before the next case takes it; value 1 must become preferDark and
// 2 preferLight.
TEST_F(ColorSchemePortalTest, ReadsTheSchemeFromEitherPortalVersion) {
    struct Case {
        FakeSettingsPortal::Version version;
        guint32 value;
        ColorScheme expected;
    };
    const Case cases[] = {
        {FakeSettingsPortal::Version::withReadOne, 1, ColorScheme::preferDark},
        {FakeSettingsPortal::Version::readOnly, 2, ColorScheme::preferLight},
    };
    for (const auto& c : cases) {
        FakeSettingsPortal portal(bus.connect(), c.version, c.value);
        ColorSchemePortal source(app.get());
        // Waiting for the read first separates a client that never asked from one that read a
        // wrong value.
        ASSERT_TRUE(spinUntil([&] { return portal.reads > 0; }));
        EXPECT_TRUE(spinUntil([&] { return source.current() == c.expected; })) << c.value;
    }
}

// Only the last of the four signals should count: the first comes from a connection that does not
// own the portal name, the next two have the wrong key or namespace; seen must hold exactly one
// entry.
TEST_F(ColorSchemePortalTest, FollowsChangesFromThePortalOnly) {
    FakeSettingsPortal portal(bus.connect(), FakeSettingsPortal::Version::withReadOne, 0);
    ColorSchemePortal source(app.get());
    follow(source);
    ASSERT_TRUE(spinUntil([&] { return portal.reads > 0; }));
    auto rogue = bus.connect();

    FakeSettingsPortal::emitSettingChanged(rogue.get(), "org.freedesktop.appearance",
                                           "color-scheme", 2);
    portal.change("org.freedesktop.appearance", "accent-color", 2);
    portal.change("org.gnome.desktop.interface", "color-scheme", 2);
    portal.change("org.freedesktop.appearance", "color-scheme", 1);
    // Each emission makes a round trip, so once anything is seen, every earlier signal has been
    // delivered and ignored.
    ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector{ColorScheme::preferDark});
    EXPECT_EQ(source.current(), ColorScheme::preferDark);

    // Going back to 0 is still reported as a change, becoming noPreference.
    portal.change("org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), ColorScheme::noPreference);
}

// The client starts with no portal on the bus and reports noPreference; once the portal appears it
// reads the value and the handler fires exactly once.
TEST_F(ColorSchemePortalTest, ReadsAPortalThatStartsLater) {
    ColorSchemePortal source(app.get());
    follow(source);
    EXPECT_EQ(source.current(), ColorScheme::noPreference);
    FakeSettingsPortal portal(bus.connect(), FakeSettingsPortal::Version::withReadOne, 1);
    EXPECT_TRUE(spinUntil([&] { return source.current() == ColorScheme::preferDark; }));
    EXPECT_EQ(seen, std::vector{ColorScheme::preferDark});
}

// Bare, variant-wrapped and (v)-wrapped uint32 values are unwrapped; an unknown number such as 7,
// a non-uint32 type, a string or null all give noPreference.
TEST(ColorSchemeSettingTest, UnwrapsVariantsAroundTheNumber) {
    const std::pair<GVariant*, ColorScheme> cases[] = {
        {g_variant_new_uint32(1), ColorScheme::preferDark},
        {g_variant_new_variant(g_variant_new_uint32(2)), ColorScheme::preferLight},
        {g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))),
         ColorScheme::preferDark},
        {g_variant_new_uint32(0), ColorScheme::noPreference},
        {g_variant_new_uint32(7), ColorScheme::noPreference},
        {g_variant_new_int32(1), ColorScheme::noPreference},
        {g_variant_new_string("dark"), ColorScheme::noPreference},
        {nullptr, ColorScheme::noPreference},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(platform::colorSchemeFromSetting(value), expected);
}

}  // namespace
}  // namespace tessary
