/*
 * Queues completions in arrival order and lets a test finish them first in, first out.
 */
#include "platform/FakeFolderChooser.h"

namespace tessary::platform {

void FakeFolderChooser::chooseFolder(const Request& request, Completion completion) {
    requests_.push_back(request);
    pending_.push_back(std::move(completion));
}

bool FakeFolderChooser::answer(std::optional<std::string> folder) {
    if (pending_.empty()) {
        return false;
    }
    // The completion is taken off the queue before it runs, so a completion that asks for another
    // folder only adds to the back.
    Completion completion = std::move(pending_.front());
    pending_.pop_front();
    if (completion) {
        completion(std::move(folder));
    }
    return true;
}

}  // namespace tessary::platform
