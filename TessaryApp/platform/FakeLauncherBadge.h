#pragma once

// A launcher badge that remembers every count set on it.

#include <vector>

#include "platform/LauncherBadge.h"

namespace tessary::platform {

class FakeLauncherBadge final : public LauncherBadge {
  public:
    [[nodiscard]] std::size_t count() const override { return current; }
    void setCount(std::size_t count) override {
        current = count;
        sets.push_back(count);
    }

    std::size_t current = 0;
    std::vector<std::size_t> sets;
};

}  // namespace tessary::platform
