#pragma once

// Reads the engine's reply lines in the order they arrive, and reads the long
// ones on a thread of its own. A busy workspace's snapshot is megabytes of
// JSON; parsing it, building the model and writing it again in the form the
// page receives took the main thread for a tenth of a second or more at each
// change, and the window stood still meanwhile. A short line is read at once
// when nothing waits before it, so a small reply costs no thread hop.
//
//     ReplyDecoder decoder(context, [this](ReplyDecoder::Decoded decoded) { handle(...); });
//     decoder.decode(std::move(line));
//
// The handler runs on the given context's thread (the main thread), once per
// line, in the order of the lines. clear() drops every line not yet handed
// over (the engine that wrote them stopped). Destroying the decoder waits for
// the line being read, if any, and drops the rest; a handler never runs after
// that. Main thread only, except for the worker inside.

#include <glib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Result.h"
#include "model/Codec.h"

namespace tessary::bridge {

class ReplyDecoder {
  public:
    using Decoded = Result<model::DesktopResponse, model::DecodeError>;
    using Handler = std::function<void(Decoded)>;

    // Lines this long or longer are read on the worker.
    static constexpr std::size_t workerThreshold = 64 * 1024;

    ReplyDecoder(GMainContext* context, Handler handler);
    ~ReplyDecoder();
    ReplyDecoder(const ReplyDecoder&) = delete;
    ReplyDecoder& operator=(const ReplyDecoder&) = delete;

    void decode(std::string line);
    void clear();
    // Waits until every line given has been read and hands them over now:
    // the engine ended, and what it wrote before must answer its requests
    // before they fail for its loss.
    void finish();

    // Lines given and not yet handed over.
    [[nodiscard]] std::size_t waiting() const { return waiting_; }

    // One line read completely where it was read: the reply and, when it
    // carries a snapshot, that snapshot written as the page receives it.
    [[nodiscard]] static Decoded read(const std::string& line);

  private:
    struct Shared;
    void handOver();

    std::shared_ptr<Shared> shared_;
    Handler handler_;
    std::size_t waiting_ = 0;
    std::thread worker_;
};

}  // namespace tessary::bridge
