#pragma once

// A tray item's menu over the com.canonical.dbusmenu protocol, served by
// libdbusmenu-glib, the protocol's reference server that the desktop's own
// indicator libraries use. The library keeps the layout, its revision and the
// LayoutUpdated and ItemsPropertiesUpdated signals; this class turns the
// app's entries into its menu items.
//
// The entries are asked for once when the menu is made and again each time a
// tray host says the menu is about to open (AboutToShow). Choosing an entry
// (the Event "clicked") runs its action.
//
// The library always serves on the process's shared session-bus connection
// (the one g_bus_get returns), so the tray item that names this menu must be
// exported on that connection too.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/TrayItem.h"

namespace tessary::platform {

class DbusMenuServer {
  public:
    using Entries = std::function<std::vector<TrayMenuEntry>()>;

    DbusMenuServer(std::string objectPath, Entries entries);
    ~DbusMenuServer();
    DbusMenuServer(const DbusMenuServer&) = delete;
    DbusMenuServer& operator=(const DbusMenuServer&) = delete;

    [[nodiscard]] const std::string& objectPath() const { return objectPath_; }

    struct State;

  private:
    std::string objectPath_;
    std::unique_ptr<State> state_;
};

// The label as the menu protocol carries it: a single underscore there marks
// an access key, so each one is doubled to be shown as written.
[[nodiscard]] std::string literalMenuLabel(const std::string& label);

}  // namespace tessary::platform
