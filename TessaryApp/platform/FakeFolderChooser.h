#pragma once

#include <deque>
#include <vector>

#include "platform/FolderChooser.h"

namespace tessary::platform {

// Keeps every request; a test answers them in order, as the user would.
class FakeFolderChooser final : public FolderChooser {
  public:
    void chooseFolder(const Request& request, Completion completion) override;

    [[nodiscard]] const std::vector<Request>& requests() const { return requests_; }
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    // Completes the oldest open request; false when none is open.
    bool answer(std::optional<std::string> folder);

  private:
    std::vector<Request> requests_;
    std::deque<Completion> pending_;
};

}  // namespace tessary::platform
