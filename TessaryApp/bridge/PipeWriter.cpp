#include "bridge/PipeWriter.h"

#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>

namespace tessary::bridge {

namespace {

// Writing to a pipe whose reader is gone raises SIGPIPE, which would end the
// app. Instead of ignoring the signal for the whole process (and for every
// child that inherits the disposition), it is blocked on this thread for the
// one write, and a SIGPIPE the write raised is taken off the pending set.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);

    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;

    const ssize_t written = ::write(fd, data, size);
    const int writeErrno = errno;
    if (written < 0 && writeErrno == EPIPE && !alreadyPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeErrno;
    return written;
}

}  // namespace

PipeWriter::PipeWriter(int fd, GMainContext* context, ErrorHandler onError)
    : fd_(fd), context_(context), onError_(std::move(onError)) {
    g_unix_set_fd_nonblocking(fd_, TRUE, nullptr);
}

PipeWriter::~PipeWriter() {
    stopWaiting();
}

void PipeWriter::write(std::string bytes, std::string tag) {
    queue_.push_back(Pending{std::move(bytes), std::move(tag)});
    // Only the line at the front may be written: while an earlier one waits
    // for room, this one waits behind it.
    if (queue_.size() == 1) {
        pump();
    }
}

std::size_t PipeWriter::queuedBytes() const {
    return std::accumulate(
        queue_.begin(), queue_.end(), std::size_t{0},
        [](std::size_t sum, const Pending& p) { return sum + p.bytes.size() - p.written; });
}

void PipeWriter::pump() {
    const auto alive = lifetime_.watch();
    while (!queue_.empty()) {
        Pending& front = queue_.front();
        const ssize_t count = writeWithoutSigpipe(fd_, front.bytes.data() + front.written,
                                                  front.bytes.size() - front.written);
        if (count >= 0) {
            front.written += static_cast<std::size_t>(count);
            if (front.written == front.bytes.size()) {
                queue_.pop_front();
            }
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            waitForRoom();
            return;
        }
        const std::string error = g_strerror(errno);
        const std::string tag = std::move(front.tag);
        queue_.pop_front();
        // The handler may destroy this writer, and with it onError_.
        const ErrorHandler onError = onError_;
        onError(tag, error);
        if (alive.expired()) {
            return;
        }
    }
    stopWaiting();
}

void PipeWriter::waitForRoom() {
    if (source_) {
        return;
    }
    source_ = g_unix_fd_source_new(fd_, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP));
    g_source_set_callback(source_, G_SOURCE_FUNC(onWritable), this, nullptr);
    g_source_attach(source_, context_);
}

void PipeWriter::stopWaiting() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
    }
}

gboolean PipeWriter::onWritable(gint, GIOCondition, gpointer self) {
    // pump() removes the source itself once the queue is empty, and keeps it
    // while a line still waits for room.
    static_cast<PipeWriter*>(self)->pump();
    return G_SOURCE_CONTINUE;
}

}  // namespace tessary::bridge
