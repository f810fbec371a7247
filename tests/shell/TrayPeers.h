#pragma once

// The other side of the tray item, written for the tests: a small
// StatusNotifierWatcher that records registrations (and can refuse them, or
// say that no tray host is registered), and a host that reads an item's
// properties, counts its change signals and drives its menu the way a panel
// does. Each speaks on a connection of its own to the test's private bus.
//
// Every call is asynchronous and waited for by running the main context:
// the item answers from the same thread.

#include <gio/gio.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/GioHandles.h"

namespace tessary::testing {

class TestWatcher {
  public:
    struct Options {
        bool hostRegistered = true;
        bool refuseItems = false;
        // Takes the watcher's name before it answers on it, as some real
        // watchers do; exportObject() then puts the object on the bus.
        bool answerLater = false;
    };

    TestWatcher(platform::gio::Ref<GDBusConnection> connection, Options options);
    ~TestWatcher();
    TestWatcher(const TestWatcher&) = delete;
    TestWatcher& operator=(const TestWatcher&) = delete;

    // Waits until the watcher's name is on the bus.
    [[nodiscard]] bool waitUntilOwned();
    // Starts answering on the bus (for a watcher made with answerLater).
    void exportObject();
    // A tray host registers or goes away; the watcher says so with its
    // signals.
    void setHostRegistered(bool registered);

    // The services items registered with, in order, and those still on the
    // bus.
    [[nodiscard]] const std::vector<std::string>& registrations() const;
    [[nodiscard]] std::vector<std::string> liveItems() const;
    // How many registrations were asked for, refused ones included.
    [[nodiscard]] int attempts() const;

    struct State;

  private:
    State* state_;
};

// One entry of a menu layout as a host reads it.
struct MenuRow {
    int id = 0;
    std::string type;  // "separator" or empty
    std::string label;
    bool enabled = true;
    std::vector<std::vector<std::string>> shortcut;

    // How a panel shows the row: separators as "---", a disabled row in
    // parentheses, the label as written on the wire.
    [[nodiscard]] std::string shown() const;
};

class TestHost {
  public:
    explicit TestHost(platform::gio::Ref<GDBusConnection> connection);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Reads a property of the item that `service` names (at
    // /StatusNotifierItem); none when the call fails.
    [[nodiscard]] std::optional<platform::gio::Variant> property(const std::string& service,
                                                                 const std::string& name);
    [[nodiscard]] std::string stringProperty(const std::string& service, const std::string& name);
    [[nodiscard]] bool hasOwner(const std::string& service);
    // The names on the bus that items own ("org.kde.StatusNotifierItem-…").
    [[nodiscard]] std::vector<std::string> itemNames();

    // Follows the change signals of the item `service` names.
    void follow(const std::string& service);
    std::map<std::string, int> signals;

    // The menu: AboutToShow on the root, then GetLayout; the layout's
    // revision comes with the rows.
    [[nodiscard]] bool aboutToShow(const std::string& service, const std::string& menuPath);
    [[nodiscard]] std::vector<MenuRow> layout(const std::string& service,
                                              const std::string& menuPath,
                                              unsigned* revision = nullptr);
    // The error of the last call that failed, empty after one that worked.
    std::string lastError;

    // Sends the Event "clicked" for one row.
    [[nodiscard]] bool click(const std::string& service, const std::string& menuPath, int id);

  private:
    [[nodiscard]] platform::gio::Variant call(const std::string& service, const std::string& path,
                                              const char* interface, const char* method,
                                              GVariant* parameters, const GVariantType* reply);

    platform::gio::Ref<GDBusConnection> connection_;
    guint subscription_ = 0;
};

}  // namespace tessary::testing
