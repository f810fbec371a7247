#include "bridge/ReplyDecoder.h"

#include <malloc.h>

#include <boost/json/parse.hpp>
#include <cstdint>
#include <utility>

namespace tessary::bridge {

struct ReplyDecoder::Shared {
    explicit Shared(GMainContext* context) : context(g_main_context_ref(context)) {}
    ~Shared() { g_main_context_unref(context); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    std::mutex mutex;
    std::condition_variable wake;
    // Signalled each time the worker has finished a line.
    std::condition_variable idle;
    bool busy = false;
    // Lines to read and lines read, each with the epoch it was given in; a
    // line of an earlier epoch was cleared and is dropped.
    std::deque<std::pair<std::uint64_t, std::string>> todo;
    std::deque<Decoded> done;
    std::uint64_t epoch = 0;
    bool ending = false;
    // Held while the worker may still post to it.
    GMainContext* context;
    // Read and written on the context's thread only: the decoder, while it lives.
    ReplyDecoder* owner = nullptr;
};

namespace {

enum class SnapshotText { written, leftOut };

ReplyDecoder::Decoded readLine(const std::string& line, SnapshotText snapshotText) {
    auto decoded = model::decodeResponseLine(line);
    if (!decoded || !decoded->snapshot || snapshotText == SnapshotText::leftOut)
        return decoded;
    // The page's form of the snapshot, checked to read back as JSON here so
    // that the page channel need not read it again on the main thread. A
    // snapshot with no JSON form (a number that is not finite) gets no text,
    // and whoever builds the document reports it as before.
    auto encoded = model::encodeRecord(*decoded->snapshot, model::KeyOrder::sorted);
    if (!encoded)
        return decoded;
    boost::system::error_code error;
    (void)boost::json::parse(*encoded, error);
    if (error)
        return decoded;
    decoded->encodedSnapshot.text = std::make_shared<const std::string>(std::move(*encoded));
    return decoded;
}

}  // namespace

ReplyDecoder::Decoded ReplyDecoder::read(const std::string& line) {
    return readLine(line, SnapshotText::written);
}

ReplyDecoder::ReplyDecoder(GMainContext* context, Handler handler)
    : shared_(std::make_shared<Shared>(context)), handler_(std::move(handler)) {
    shared_->owner = this;
}

ReplyDecoder::~ReplyDecoder() {
    shared_->owner = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ending = true;
        shared_->todo.clear();
    }
    shared_->wake.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ReplyDecoder::decode(std::string line) {
    if (waiting_ == 0 && line.size() < workerThreshold) {
        handler_(readLine(line, SnapshotText::leftOut));
        return;
    }
    ++waiting_;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->todo.emplace_back(shared_->epoch, std::move(line));
    }
    shared_->wake.notify_one();
    if (worker_.joinable())
        return;
    // Started at the first long line: a small workspace never needs it.
    worker_ = std::thread([shared = shared_] {
        for (;;) {
            std::pair<std::uint64_t, std::string> job;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->ending || !shared->todo.empty(); });
                if (shared->ending)
                    return;
                job = std::move(shared->todo.front());
                shared->todo.pop_front();
                shared->busy = true;
            }
            Decoded decoded = readLine(job.second, SnapshotText::written);
            // The line and its parsed tree are megabytes, freed into this
            // thread's own heap, which would keep them: they go back to the
            // system now.
            job.second = std::string();
            malloc_trim(0);
            bool kept = false;
            {
                std::lock_guard lock(shared->mutex);
                shared->busy = false;
                if (!shared->ending && job.first == shared->epoch) {
                    shared->done.push_back(std::move(decoded));
                    kept = true;
                }
            }
            shared->idle.notify_all();
            if (!kept)
                continue;
            // The hand-over runs on the thread that iterates the context (the
            // main thread) and finds the decoder through a weak reference: it
            // does nothing once the decoder is gone. A source is attached
            // rather than g_main_context_invoke() used, which would run the
            // hand-over here whenever the main thread is not iterating.
            GSource* source = g_idle_source_new();
            g_source_set_priority(source, G_PRIORITY_DEFAULT);
            g_source_set_callback(
                source,
                [](gpointer data) -> gboolean {
                    if (auto alive = static_cast<std::weak_ptr<Shared>*>(data)->lock();
                        alive && alive->owner)
                        alive->owner->handOver();
                    return G_SOURCE_REMOVE;
                },
                new std::weak_ptr<Shared>(shared),
                [](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); });
            g_source_attach(source, shared->context);
            g_source_unref(source);
        }
    });
}

void ReplyDecoder::handOver() {
    // The handler may destroy this decoder (a reply can end the bridge), so
    // the shared state is held and the owner read again after each call.
    const auto shared = shared_;
    while (shared->owner == this) {
        std::optional<Decoded> next;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->done.empty())
                return;
            next.emplace(std::move(shared->done.front()));
            shared->done.pop_front();
        }
        --waiting_;
        handler_(std::move(*next));
    }
}

void ReplyDecoder::finish() {
    if (waiting_ == 0)
        return;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->idle.wait(lock, [this] { return shared_->todo.empty() && !shared_->busy; });
    }
    handOver();
}

void ReplyDecoder::clear() {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->epoch;
        shared_->todo.clear();
        shared_->done.clear();
    }
    waiting_ = 0;
}

}  // namespace tessary::bridge
