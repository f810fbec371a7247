#include "bridge/LineFramer.h"

namespace tessary::bridge {

void LineFramer::append(std::string_view chunk) {
    // Drop consumed bytes before growing, so the buffer never holds more than
    // the unconsumed bytes plus one chunk.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(chunk);
}

std::optional<std::string> LineFramer::nextLine() {
    while (true) {
        const std::size_t feed = buffer_.find('\n', start_ + scanned_);
        if (feed == std::string::npos) {
            scanned_ = buffer_.size() - start_;
            return std::nullopt;
        }
        const std::size_t begin = start_;
        start_ = feed + 1;
        scanned_ = 0;
        if (feed - begin >= longLine)
            return takeLongLine(begin, feed);
        if (feed > begin) {
            return buffer_.substr(begin, feed - begin);
        }
    }
}

std::string LineFramer::takeLongLine(std::size_t begin, std::size_t feed) {
    // The buffer itself becomes the line, and the few bytes after it move to
    // a new buffer. Copying megabytes out instead wrote them into memory the
    // system had to hand over page by page, all in one turn of the main loop.
    // The next reply is likely about as long: the new buffer sets room aside
    // for it and half again, whose pages are touched only as its chunks
    // arrive, so it does not grow by copying itself either. A reply a few
    // bytes longer than room made exactly for the last one was copied whole.
    std::string next;
    next.reserve((feed - begin) + (feed - begin) / 2);
    next.append(buffer_, feed + 1, std::string::npos);
    std::string line = std::move(buffer_);
    line.resize(feed);
    line.erase(0, begin);
    buffer_ = std::move(next);
    start_ = 0;
    scanned_ = 0;
    return line;
}

void LineFramer::clear() {
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
}

}  // namespace tessary::bridge
