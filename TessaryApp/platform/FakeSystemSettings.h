#pragma once

// Settings panes that are only remembered, never opened.

#include <vector>

#include "platform/SystemSettings.h"

namespace tessary::platform {

class FakeSystemSettings final : public SystemSettings {
  public:
    void open(SettingsPane pane) override { opened.push_back(pane); }
    std::vector<SettingsPane> opened;
};

}  // namespace tessary::platform
