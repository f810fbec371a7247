#pragma once

// One running app serves every launch: launching it again shows the running
// app's window. A launch with "--repo FOLDER" while another instance runs is
// the exception: it is the "open this folder in a new window" path, so it
// becomes an independent instance with its own window and engine. So does a
// launch in the automation mode: the WebDriver server that started it drives
// this process's own view, which a hand-over would never show.

#include <string>
#include <vector>

namespace tessary::shell {

enum class InstanceMode {
    shared,       // register under the application id; a second launch hands over
    independent,  // run on its own, beside the instance that holds the id
};

// `arguments` is the command line, program name first.
[[nodiscard]] InstanceMode instanceMode(const std::vector<std::string>& arguments,
                                        bool anotherInstanceRuns);

}  // namespace tessary::shell
