#pragma once

// Where the snapshot lies in a state document. The snapshot is nearly all of
// a busy workspace's document and changes far less often than the rest, so
// the page channel and the web view use its place to skip work on it: the
// check of a snapshot already checked, and the sending of one the page holds.

#include <cstddef>
#include <memory>
#include <string>

namespace tessary::web {

struct SnapshotPart {
    // The snapshot's encoded text, shared with the document's builder.
    std::shared_ptr<const std::string> text;
    // The place of its first byte in the document.
    std::size_t at = 0;
    // Whether the text is known to read as JSON already: made by the app's
    // own writer and read back where it was made, off the main thread.
    enum class Check { unknown, readsAsJSON };
    Check check = Check::unknown;
};

}  // namespace tessary::web
