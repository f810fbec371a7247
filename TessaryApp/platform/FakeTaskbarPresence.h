#pragma once

// A task-bar presence that only remembers what was asked.

#include <vector>

#include "platform/TaskbarPresence.h"

namespace tessary::platform {

class FakeTaskbarPresence final : public TaskbarPresence {
  public:
    void apply(TaskbarEntry entry) override { applied.push_back(entry); }
    void activate() override { ++activations; }

    std::vector<TaskbarEntry> applied;
    int activations = 0;
};

}  // namespace tessary::platform
