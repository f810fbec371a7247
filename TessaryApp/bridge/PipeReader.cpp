#include "bridge/PipeReader.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tessary::bridge {

namespace {

// A pipe holds 64 KiB by default, so one read rarely returns more.
constexpr std::size_t readSize = 64 * 1024;
// Reads in one turn of the main loop. A busy workspace's reply is megabytes,
// which the engine writes as fast as the pipe drains: read to the end in one
// go, it held input, timers and drawing for a few tens of milliseconds. The
// source stays ready, so the rest is read in the next turns.
constexpr int readsPerTurn = 4;

}  // namespace

PipeReader::PipeReader(int fd, GMainContext* context, ChunkHandler handler, EndHandler onEnd)
    : fd_(fd), handler_(std::move(handler)), onEnd_(std::move(onEnd)) {
    g_unix_set_fd_nonblocking(fd_, TRUE, nullptr);
    source_ = g_unix_fd_source_new(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(source_, G_SOURCE_FUNC(onReadable), this, nullptr);
    g_source_attach(source_, context);
}

PipeReader::~PipeReader() {
    detach();
}

void PipeReader::detach() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
    }
}

void PipeReader::drain() {
    if (source_) {
        readAvailable(Budget::all);
    }
}

gboolean PipeReader::onReadable(gint, GIOCondition, gpointer self) {
    return static_cast<PipeReader*>(self)->readAvailable(Budget::turn) ? G_SOURCE_CONTINUE
                                                                       : G_SOURCE_REMOVE;
}

bool PipeReader::readAvailable(Budget budget) {
    const auto alive = lifetime_.watch();
    // The handler may destroy this reader, and with it handler_; a copy stays
    // valid for the whole call.
    const ChunkHandler handler = handler_;
    std::array<char, readSize> chunk;
    int reads = 0;
    while (true) {
        if (budget == Budget::turn && reads == readsPerTurn)
            return true;
        const ssize_t count = ::read(fd_, chunk.data(), chunk.size());
        if (count > 0) {
            ++reads;
            handler(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
            if (alive.expired()) {
                return false;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            return true;
        }
        // End of file, or an error that ends the stream all the same. The
        // handler may destroy this reader, so nothing here is touched after it.
        detach();
        if (const EndHandler onEnd = onEnd_) {
            onEnd();
        }
        return false;
    }
}

}  // namespace tessary::bridge
