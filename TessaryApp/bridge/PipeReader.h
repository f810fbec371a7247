#pragma once

// Reads a pipe on the main loop without ever blocking it, handing each chunk
// read to a handler, until the end of the stream, which an optional second
// handler is told of.
//
//     PipeReader reader(fd, context, [this](std::string_view chunk) { receive(chunk); });
//
// Either handler may destroy the reader (stopping the bridge does); reading
// then stops at once. The reader never closes the descriptor: its owner does,
// after destroying the reader. The descriptor is switched to non-blocking
// mode.

#include <glib.h>

#include <functional>
#include <string_view>

#include "core/Lifetime.h"

namespace tessary::bridge {

class PipeReader {
  public:
    using ChunkHandler = std::function<void(std::string_view chunk)>;
    using EndHandler = std::function<void()>;

    PipeReader(int fd, GMainContext* context, ChunkHandler handler, EndHandler onEnd = {});
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Reads whatever is available right now, without waiting for more.
    void drain();

    [[nodiscard]] bool atEnd() const { return source_ == nullptr; }

  private:
    static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
    // Returns false once the stream ended or this reader was destroyed.
    // How much one call reads: a turn's share of the main loop, or all the
    // pipe holds.
    enum class Budget { turn, all };
    bool readAvailable(Budget budget);
    void detach();

    int fd_;
    GSource* source_ = nullptr;
    ChunkHandler handler_;
    EndHandler onEnd_;
    core::Lifetime lifetime_;
};

}  // namespace tessary::bridge
