#pragma once

// A login item a test controls: what the desktop reports, and whether the
// next change succeeds.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LoginItemService.h"

namespace tessary::platform {

class FakeLoginItemService final : public LoginItemService {
  public:
    enum class Call { status, registerItem, unregisterItem };

    [[nodiscard]] LoginItem status() const override {
        calls.push_back(Call::status);
        return reported;
    }
    [[nodiscard]] Status registerItem() override {
        calls.push_back(Call::registerItem);
        return change(LoginItem::on);
    }
    [[nodiscard]] Status unregisterItem() override {
        calls.push_back(Call::unregisterItem);
        return change(LoginItem::off);
    }

    // What status() reports.
    LoginItem reported = LoginItem::off;
    // When set, the next change fails with this description and leaves
    // `reported` alone.
    std::optional<std::string> failure;
    // What a successful register reports afterwards (needsApproval to play a
    // desktop that waits for the user).
    LoginItem afterRegister = LoginItem::on;
    mutable std::vector<Call> calls;

  private:
    Status change(LoginItem target) {
        if (failure)
            return fail(*std::exchange(failure, std::nullopt));
        reported = target == LoginItem::on ? afterRegister : target;
        return {};
    }
};

}  // namespace tessary::platform
