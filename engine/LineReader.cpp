/*
 * Reads a descriptor in chunks into one buffer and hands out lines from a read position: next
 * scans for a line feed from start_ and calls fill only when none is there, and fill drops the
 * consumed prefix before appending.
 */
#include "LineReader.h"

#include <unistd.h>

#include <cerrno>

namespace tessary::engine {

LineReader::LineReader(int descriptor, std::size_t limit)
    : descriptor_(descriptor), limit_(limit) {}

// Any read of zero or fewer bytes other than an interrupted one ends the input for good, so a read
// error ends it just as end of file does.
bool LineReader::fill() {
    if (ended_)
        return false;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ended_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }
}

std::optional<LineReader::Line> LineReader::next() {
    bool tooLong = false;
    for (;;) {
        const auto feed = buffer_.find('\n', start_);
        if (feed != std::string::npos) {
            Line line;
            // A line of exactly limit_ bytes is kept; one byte more marks it too long and leaves
            // its text empty.
            line.tooLong = tooLong || feed - start_ > limit_;
            if (!line.tooLong)
                line.text = buffer_.substr(start_, feed - start_);
            start_ = feed + 1;
            return line;
        }
        if (buffer_.size() - start_ > limit_) {
            // Keep nothing of an overlong line; remember to drop its rest.
            tooLong = true;
            buffer_.clear();
            start_ = 0;
        }
        if (!fill())
            break;
    }
    if (buffer_.size() == start_ && !tooLong)
        return std::nullopt;
    Line last;
    last.tooLong = tooLong;
    if (!tooLong)
        last.text = buffer_.substr(start_);
    buffer_.clear();
    start_ = 0;
    return last;
}

}  // namespace tessary::engine
