#pragma once

// Desktop notifications for needs-you items.
//
// A notification carries an identifier (posting the same identifier again
// replaces the earlier one) and, as its data, the announced item's id and
// project folder, which come back with a click so the app can open that
// project and select the item.

#include <functional>
#include <optional>
#include <string>

namespace tessary::platform {

struct NotificationRequest {
    std::string identifier;
    std::string title;
    // Shown as plain text, whatever characters it holds.
    std::string body;
    std::string projectRoot;
    // The announced item, when the notification names one.
    std::optional<std::string> itemID = std::nullopt;
};

// The user clicked a notification of ours.
struct NotificationClick {
    std::string identifier;
    // Absent when the notification carried no usable folder.
    std::optional<std::string> projectRoot;
    // The token a desktop hands over with the click so the app may raise its
    // window (needed under Wayland); absent where the desktop sends none.
    std::optional<std::string> activationToken;
    // The item the notification announced, if any.
    std::optional<std::string> itemID = std::nullopt;
};

enum class NotificationAvailability { available, blocked };

class NotificationService {
  public:
    using AvailabilityHandler = std::function<void(NotificationAvailability)>;
    using ClickHandler = std::function<void(const NotificationClick&)>;

    virtual ~NotificationService() = default;

    // Delivers at once. Whether the desktop showed it is not reported.
    virtual void post(const NotificationRequest& request) = 0;

    // Asks whether notifications can be shown; the answer comes later, on the
    // main thread. Blocked means nothing on the desktop answers.
    virtual void checkAvailability(AvailabilityHandler answer) = 0;

    // Called on the main thread for each click. One handler at a time.
    virtual void setClickHandler(ClickHandler handler) = 0;
};

}  // namespace tessary::platform
