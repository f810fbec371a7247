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
        readAvailable();
    }
}

gboolean PipeReader::onReadable(gint, GIOCondition, gpointer self) {
    return static_cast<PipeReader*>(self)->readAvailable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool PipeReader::readAvailable() {
    const auto alive = lifetime_.watch();
    // The handler may destroy this reader, and with it handler_; a copy stays
    // valid for the whole call.
    const ChunkHandler handler = handler_;
    std::array<char, readSize> chunk;
    while (true) {
        const ssize_t count = ::read(fd_, chunk.data(), chunk.size());
        if (count > 0) {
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
