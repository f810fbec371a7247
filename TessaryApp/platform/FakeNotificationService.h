#pragma once

// Notifications kept in memory: a test reads what was posted, answers the
// availability question when it chooses, and plays clicks.

#include <utility>
#include <vector>

#include "platform/NotificationService.h"

namespace tessary::platform {

class FakeNotificationService final : public NotificationService {
  public:
    void post(const NotificationRequest& request) override { posted.push_back(request); }
    void checkAvailability(AvailabilityHandler answer) override {
        pendingAnswers.push_back(std::move(answer));
    }
    void setClickHandler(ClickHandler handler) override { clickHandler = std::move(handler); }

    // Answers every availability question asked so far.
    void answer(NotificationAvailability availability) {
        auto answers = std::exchange(pendingAnswers, {});
        for (auto& handler : answers)
            handler(availability);
    }

    void click(const NotificationClick& click) {
        if (clickHandler)
            clickHandler(click);
    }

    std::vector<NotificationRequest> posted;
    std::vector<AvailabilityHandler> pendingAnswers;
    ClickHandler clickHandler;
};

}  // namespace tessary::platform
