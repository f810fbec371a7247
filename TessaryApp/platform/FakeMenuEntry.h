#pragma once

#include <optional>
#include <string>

#include "platform/MenuEntryService.h"

namespace tessary::platform {

// A menu entry held in memory; `failure` makes the next add or remove fail.
class FakeMenuEntry final : public MenuEntryService {
  public:
    MenuEntry entry = MenuEntry::unavailable;
    std::optional<std::string> failure;
    int adds = 0;
    int removes = 0;

    MenuEntry status() const override { return entry; }
    Status add() override {
        ++adds;
        if (failure)
            return fail(*std::exchange(failure, std::nullopt));
        entry = MenuEntry::on;
        return {};
    }
    Status remove() override {
        ++removes;
        if (failure)
            return fail(*std::exchange(failure, std::nullopt));
        entry = MenuEntry::off;
        return {};
    }
};

}  // namespace tessary::platform
