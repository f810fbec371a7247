#pragma once

#include <string>

#include "GitInfo.h"
#include "TimeText.h"

namespace tessary::engine {

// What the engine knows of one project folder when it describes it.
struct ProjectFacts {
    std::string root;  // absolute, symbolic links resolved
    std::string name;  // the folder's own name
    std::string key;   // projectKey(root)
    GitInfo git;
    TimePoint addedAt;    // when the folder was first opened; demo times count back from it
    bool raised = false;  // a general has been raised, so the setup step is done
};

}  // namespace tessary::engine
