#pragma once

// The tray item as a freedesktop StatusNotifierItem on the session bus, with
// its menu over com.canonical.dbusmenu.
//
// Each item owns a bus name of its own, "org.kde.StatusNotifierItem-PID-N",
// so independent instances of the app each show their own item, and exports
// the item at /StatusNotifierItem. It registers with the tray's watcher
// (org.kde.StatusNotifierWatcher) as soon as one is on the bus, and again
// whenever a watcher appears later (a panel that restarts). It counts as
// shown while the watcher has accepted it and says a tray host is registered.
//
// The item says it is a menu (ItemIsMenu), so a click opens the menu; it
// offers no Activate method, and hosts that call it anyway fall back to the
// menu. The item is exported on the process's shared session-bus connection,
// where its menu library serves the menu.
//
// One item per process at a time: a second one while the first exists cannot
// export itself and stays unshown.

#include <memory>

#include "platform/TrayItem.h"

namespace tessary::platform {

class StatusNotifierItem final : public TrayItem {
  public:
    static constexpr const char* objectPath = "/StatusNotifierItem";
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

    explicit StatusNotifierItem(TrayItemSetup setup);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void setIcon(std::shared_ptr<const TrayIcon> icon) override;
    void setLabel(const std::string& label) override;
    [[nodiscard]] bool shown() const override;

    // The bus name the item owns; empty without a session bus.
    [[nodiscard]] std::string busName() const;

    // A factory for the app.
    [[nodiscard]] static TrayItemFactory factory();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::platform
