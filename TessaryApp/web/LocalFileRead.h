#pragma once

// Reading one local file whole for a scheme handler, bounded: only a regular
// file is read (a device such as /dev/zero never ends, a FIFO blocks until a
// writer comes), and never more than a given number of bytes (a file that
// grows while it is read stops at the bound too).
//
// The read runs on a worker thread and its result comes back on the main
// context of the thread that asked, the thread the handlers answer on.

#include <cstddef>
#include <functional>
#include <string>

namespace tessary::web {

enum class FileReadOutcome {
    read,        // `bytes` holds the whole file
    missing,     // nothing at the path
    notRegular,  // a folder, a device, a FIFO or a socket
    tooLarge,    // more than the bound
    unreadable,  // any other failure to open or read
};

struct FileRead {
    FileReadOutcome outcome = FileReadOutcome::unreadable;
    std::string bytes;
};

// Whether the last component of the path may be a symbolic link.
enum class FinalLink { follow, refuse };

// Reads the file at `path` on the calling thread.
[[nodiscard]] FileRead readLocalFile(const std::string& path, std::size_t limit, FinalLink link);

// Reads on a worker thread and calls `done` on the calling thread's main
// context (the thread-default one) with the result.
void readLocalFileAsync(std::string path, std::size_t limit, FinalLink link,
                        std::function<void(FileRead)> done);

}  // namespace tessary::web
