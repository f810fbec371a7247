#include "web/PageChannel.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <string_view>

#include "core/Log.h"
#include "model/Codec.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

namespace {

constexpr const char* unparsableDocument = "The app could not prepare workspace state.";
constexpr const char* evaluationFailed = "The interface could not update: ";
constexpr const char* documentRefused =
    "The interface did not accept workspace state. Reopen Tessary to retry.";

// Reads JSON and keeps nothing: the parser checks the syntax, the handler
// accepts every value.
struct Acceptor {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    using Code = boost::system::error_code;
    using Text = boost::json::string_view;
    bool on_document_begin(Code&) { return true; }
    bool on_document_end(Code&) { return true; }
    bool on_object_begin(Code&) { return true; }
    bool on_object_end(std::size_t, Code&) { return true; }
    bool on_array_begin(Code&) { return true; }
    bool on_array_end(std::size_t, Code&) { return true; }
    bool on_key_part(Text, std::size_t, Code&) { return true; }
    bool on_key(Text, std::size_t, Code&) { return true; }
    bool on_string_part(Text, std::size_t, Code&) { return true; }
    bool on_string(Text, std::size_t, Code&) { return true; }
    bool on_number_part(Text, Code&) { return true; }
    bool on_int64(std::int64_t, Text, Code&) { return true; }
    bool on_uint64(std::uint64_t, Text, Code&) { return true; }
    bool on_double(double, Text, Code&) { return true; }
    bool on_bool(bool, Code&) { return true; }
    bool on_null(Code&) { return true; }
    bool on_comment_part(Text, Code&) { return true; }
    bool on_comment(Text, Code&) { return true; }
};

// Whether the text is one JSON value. Building the value as well, only to
// drop it, cost as much again as encoding a busy workspace's document. The
// document nests the snapshot as deep as the engine's reply does, so it may
// go as deep as a reply may.
bool isJSON(std::string_view text) {
    boost::json::parse_options options;
    options.max_depth = model::maxNestingDepth;
    boost::json::basic_parser<Acceptor> parser(options);
    boost::system::error_code error;
    const std::size_t read = parser.write_some(false, text.data(), text.size(), error);
    return !error && read == text.size();
}

}  // namespace

PageChannel::PageChannel(Host host) : host_(std::move(host)) {}

void PageChannel::setIndexURL(std::optional<std::string> indexURL) {
    indexURL_ = std::move(indexURL);
}

void PageChannel::attach() {
    attached_ = true;
    queueCurrentState();
}

void PageChannel::detach() {
    reset();
    attached_ = false;
}

void PageChannel::navigationCommitted() {
    reset();
}

void PageChannel::restart() {
    reset();
}

void PageChannel::pageReady() {
    log::startupStep("page ready");
    if (!ready_) {
        ready_ = true;
        delivery_.empty();
    }
    queueCurrentState();
    flushState();
}

void PageChannel::reset() {
    ready_ = false;
    delivery_.empty();
    pageGeneration_.renew();
}

void PageChannel::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    if (!shown_)
        return;
    queueCurrentState();
    // A document that waited while the page was hidden goes out even when the
    // current one equals it.
    flushState();
}

void PageChannel::queueCurrentState() {
    if (!shown_)
        return;
    auto document = host_.buildDocument();
    if (!document) {
        log::warning("workspace page: the state document could not be made: " + document.error());
        fail(document.error());
        return;
    }
    if (delivery_.offer(std::move(*document)))
        flushState();
}

void PageChannel::flushState() {
    if (!ready_ || !attached_ || !shown_)
        return;
    // While the web view shows another document the pending one waits; it
    // goes out once the page is back and flushes again. A navigation still
    // on its way does not count: if it is refused, nothing would flush again.
    if (!WebWorkspaceIntent::isOwnDocument(host_.currentURL(), indexURL_))
        return;
    if (delivery_.sending || !delivery_.pending)
        return;

    StateDocument document = std::move(*delivery_.pending);
    delivery_.pending.reset();
    delivery_.sending = true;

    // A snapshot checked before stands for itself: the rest is checked with
    // null in its place. In a busy workspace the snapshot is megabytes, and
    // reading it again for each click kept the user waiting.
    const auto& part = document.snapshot();
    const bool checked = part && ((checkedSnapshot_ && part->text == checkedSnapshot_) ||
                                  part->check == SnapshotPart::Check::readsAsJSON);
    if (!isJSON(checked ? document.withNullSnapshot() : document.whole())) {
        delivery_.sending = false;
        log::warning("workspace page: the state document is not JSON");
        fail(unparsableDocument);
        return;
    }

    checkedSnapshot_ = part ? part->text : nullptr;
    log::startupStep("first delivery sent");
    host_.evaluate(std::move(document),
                   lifetime_.guard([this, started = pageGeneration_](const Evaluation& evaluation) {
                       finishEvaluation(started, evaluation);
                   }));
}

void PageChannel::finishEvaluation(const core::Generation& started, const Evaluation& evaluation) {
    // A reset since the start already cleared `sending` for the new page.
    if (started != pageGeneration_)
        return;
    delivery_.sending = false;
    switch (evaluation.outcome) {
        case Evaluation::Outcome::accepted:
            log::startupStep("first delivery done");
            flushState();
            return;
        case Evaluation::Outcome::failed:
            // The script's own error text stays out of the log: it may quote
            // the document it choked on.
            log::warning("workspace page: delivering the state failed in the page's script");
            fail(evaluationFailed + evaluation.errorDescription);
            return;
        case Evaluation::Outcome::refused:
            log::warning("workspace page: the page refused the state document");
            fail(documentRefused);
            return;
    }
}

void PageChannel::fail(const std::string& message) {
    ready_ = false;
    if (attached_ && !ended_ && host_.showFailure)
        host_.showFailure(message);
}

void PageChannel::pageEnded(const std::string& message) {
    reset();
    fail(message);
    ended_ = true;
}

}  // namespace tessary::web
