#pragma once

// A launcher badge that remembers every label set on it.

#include <vector>

#include "platform/LauncherBadge.h"

namespace tessary::platform {

class FakeLauncherBadge final : public LauncherBadge {
  public:
    [[nodiscard]] std::optional<std::string> label() const override { return current; }
    void setLabel(std::optional<std::string> label) override {
        current = label;
        sets.push_back(std::move(label));
    }

    std::optional<std::string> current;
    std::vector<std::optional<std::string>> sets;
};

}  // namespace tessary::platform
