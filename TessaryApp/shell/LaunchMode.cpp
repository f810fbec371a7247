/*
 * A launch runs as an independent instance only when another instance already runs and its
 * arguments carry --repo or ask for automation; every other launch shares the running one.
 */
#include "shell/LaunchMode.h"

#include "bridge/Argument.h"
#include "shell/CommandLine.h"

namespace tessary::shell {

InstanceMode instanceMode(const std::vector<std::string>& arguments, bool anotherInstanceRuns) {
    if (anotherInstanceRuns &&
        (bridge::argument(arguments, "--repo") || automationRequested(arguments)))
        return InstanceMode::independent;
    return InstanceMode::shared;
}

}  // namespace tessary::shell
