#pragma once

// A task-bar presence that only remembers what was asked.

#include <vector>

#include "platform/TaskbarPresence.h"

namespace tessary::platform {

class FakeTaskbarPresence final : public TaskbarPresence {
  public:
    void apply(TaskbarEntry entry) override { applied.push_back(entry); }
    void activate() override { ++activations; }
    [[nodiscard]] bool canHide() const override { return hideable; }

    std::vector<TaskbarEntry> applied;
    int activations = 0;
    bool hideable = true;
};

}  // namespace tessary::platform
