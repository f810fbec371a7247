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
        if (feed > begin) {
            return buffer_.substr(begin, feed - begin);
        }
    }
}

void LineFramer::clear() {
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
}

}  // namespace tessary::bridge
