#pragma once

// Splits a byte stream into lines ended by a line feed (0x0A).
//
//     framer.append(chunk);
//     if (framer.size() > limit) { ... }       // bytes held, complete lines included
//     while (auto line = framer.nextLine()) { handle(*line); }
//
// Empty lines are skipped; a line's bytes are returned without the line feed.
// Bytes after the last line feed wait for the next append(). Each byte is
// scanned for a line feed once, so a long line that arrives in many small
// chunks costs linear time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::bridge {

class LineFramer {
  public:
    void append(std::string_view chunk);

    // The next complete, non-empty line, removed from the buffer.
    [[nodiscard]] std::optional<std::string> nextLine();

    // Bytes held and not yet returned as lines.
    [[nodiscard]] std::size_t size() const { return buffer_.size() - start_; }

    void clear();

  private:
    // A line this long is handed over in the buffer that holds it.
    static constexpr std::size_t longLine = 64 * 1024;

    [[nodiscard]] std::string takeLongLine(std::size_t begin, std::size_t feed);

    std::string buffer_;
    std::size_t start_ = 0;    // first byte not yet returned
    std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
};

}  // namespace tessary::bridge
