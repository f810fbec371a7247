#include "web/LocalFileRead.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace tessary::web {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

FileRead failed(FileReadOutcome outcome) {
    return FileRead{outcome, {}};
}

// Everything a read on the worker thread needs; owned by its task.
struct AsyncRead {
    std::string path;
    std::size_t limit = 0;
    FinalLink link = FinalLink::follow;
    std::function<void(FileRead)> done;
    FileRead result;
};

}  // namespace

FileRead readLocalFile(const std::string& path, std::size_t limit, FinalLink link) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly for
    // ever; the type is looked at only once the file is open.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (link == FinalLink::refuse)
        flags |= O_NOFOLLOW;
    Descriptor file{::open(path.c_str(), flags)};
    if (file.fd < 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? FileReadOutcome::missing
                      : errno == ELOOP                    ? FileReadOutcome::notRegular
                                                          : FileReadOutcome::unreadable);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return failed(FileReadOutcome::unreadable);
    if (!S_ISREG(status.st_mode))
        return failed(FileReadOutcome::notRegular);
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > limit)
        return failed(FileReadOutcome::tooLarge);

    // One byte more than the bound tells a file that grew past it.
    FileRead result{FileReadOutcome::read, {}};
    result.bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (result.bytes.size() > limit)
                return failed(FileReadOutcome::tooLarge);
            result.bytes.resize(std::min(limit + 1, result.bytes.size() * 2));
        }
        const ssize_t count =
            ::read(file.fd, result.bytes.data() + filled, result.bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failed(FileReadOutcome::unreadable);
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > limit)
        return failed(FileReadOutcome::tooLarge);
    result.bytes.resize(filled);
    return result;
}

void readLocalFileAsync(std::string path, std::size_t limit, FinalLink link,
                        std::function<void(FileRead)> done) {
    auto* read = new AsyncRead{std::move(path), limit, link, std::move(done), {}};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            auto* finished = static_cast<AsyncRead*>(g_task_get_task_data(G_TASK(result)));
            // The callback, and what it holds (a scheme request of WebKit's),
            // ends here on the asking thread. Left in the task's data, it went
            // with the task's last reference, which the worker thread drops
            // when it lets go after this runs: a WebKit object released on
            // another thread, and no wake-up for a loop waiting on it.
            const auto done = std::exchange(finished->done, nullptr);
            done(std::move(finished->result));
        },
        nullptr);
    g_task_set_task_data(task, read, [](gpointer data) { delete static_cast<AsyncRead*>(data); });
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<AsyncRead*>(data);
        work->result = readLocalFile(work->path, work->limit, work->link);
        g_task_return_boolean(running, TRUE);
    });
    g_object_unref(task);
}

}  // namespace tessary::web
