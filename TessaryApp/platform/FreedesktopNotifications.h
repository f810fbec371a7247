#pragma once

// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), spoken to directly so
// the sender needs no GApplication and works headless.
//
// Each notification is sent as "Tessary" with the desktop-entry hint
// "app.tessary.Tessary" and a "default" action, which servers invoke when the
// notification itself is clicked. The server's numeric id is mapped back to
// the notification's identifier and data (folder and item); a click counts
// only when it comes from the server that showed that notification.

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/NotificationService.h"

namespace tessary::platform {

class FreedesktopNotifications final : public NotificationService {
  public:
    // Talks to the server on `connection`, normally the session bus. Without
    // one (null) notifications are blocked.
    explicit FreedesktopNotifications(GDBusConnection* connection);
    ~FreedesktopNotifications() override;
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    void post(const NotificationRequest& request) override;
    void checkAvailability(AvailabilityHandler answer) override;
    void setClickHandler(ClickHandler handler) override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The body text escaped for servers that read it as markup, so the item's
// title shows exactly as written.
[[nodiscard]] std::string escapeBodyMarkup(std::string_view text);

}  // namespace tessary::platform
