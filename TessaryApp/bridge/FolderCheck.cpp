#include "bridge/FolderCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessary::bridge {

std::optional<std::string> folderProblem(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        // A missing part of the path, or a file standing where a folder of
        // the path should be, both mean there is no such folder.
        if (errno == ENOENT || errno == ENOTDIR)
            return folder + " does not exist.";
        return folder + " cannot be read.";
    }
    if (!S_ISDIR(status.st_mode))
        return folder + " is not a folder.";
    // The engine lists the folder and works inside it.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return folder + " cannot be read.";
    return std::nullopt;
}

}  // namespace tessary::bridge
