#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tessary::engine {

// Splits what arrives on a file descriptor into lines. A line longer than
// the limit is read to its end and dropped (reported as `tooLong`), so no
// input can make the engine hold more than the limit.
class LineReader {
  public:
    struct Line {
        std::string text;  // without its line feed
        bool tooLong = false;
    };

    LineReader(int descriptor, std::size_t limit);

    // The next line; nothing at the end of the input. A last line without a
    // line feed still counts.
    [[nodiscard]] std::optional<Line> next();

  private:
    bool fill();

    int descriptor_;
    std::size_t limit_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
};

}  // namespace tessary::engine
