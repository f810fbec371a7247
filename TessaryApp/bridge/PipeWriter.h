#pragma once

// Writes lines to a pipe in order, each whole, without ever blocking the main
// loop: what the pipe cannot take now waits in a queue until the reader
// drains it.
//
//     PipeWriter writer(fd, context, [this](const std::string& tag, const std::string& error) {
//         failRequest(tag, error);
//     });
//     writer.write(line, requestId);
//
// A failed write is reported once, with its tag and the system's description
// of the error; the writer goes on with the next line. The writer never closes
// the descriptor. The descriptor is switched to non-blocking mode.

#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "core/Lifetime.h"

namespace tessary::bridge {

class PipeWriter {
  public:
    using ErrorHandler = std::function<void(const std::string& tag, const std::string& error)>;

    PipeWriter(int fd, GMainContext* context, ErrorHandler onError);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    void write(std::string bytes, std::string tag);

    // Bytes queued and not yet taken by the pipe.
    [[nodiscard]] std::size_t queuedBytes() const;

  private:
    struct Pending {
        std::string bytes;
        std::string tag;
        std::size_t written = 0;
    };

    static gboolean onWritable(gint fd, GIOCondition condition, gpointer self);
    void pump();
    void waitForRoom();
    void stopWaiting();

    int fd_;
    GMainContext* context_;
    ErrorHandler onError_;
    std::deque<Pending> queue_;
    GSource* source_ = nullptr;
    core::Lifetime lifetime_;
};

}  // namespace tessary::bridge
