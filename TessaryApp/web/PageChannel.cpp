#include "web/PageChannel.h"

#include <boost/json/parse.hpp>

#include "core/Log.h"
#include "model/Codec.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

namespace {

constexpr const char* unparsableDocument = "The app could not prepare workspace state.";
constexpr const char* evaluationFailed = "The interface could not update: ";
constexpr const char* documentRefused =
    "The interface did not accept workspace state. Reopen Tessary to retry.";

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

void PageChannel::pageReady() {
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

void PageChannel::queueCurrentState() {
    auto document = host_.buildDocument();
    if (!document) {
        log::warning("workspace page: the state document could not be made: " + document.error());
        fail(document.error());
        return;
    }
    if (delivery_.offer(*document))
        flushState();
}

void PageChannel::flushState() {
    if (!ready_ || !attached_)
        return;
    // While the web view shows another document the pending one waits; it
    // goes out once the page is back and flushes again.
    if (!WebWorkspaceIntent::isOwnDocument(host_.currentURL(), indexURL_))
        return;
    if (delivery_.sending || !delivery_.pending)
        return;

    std::string document = std::move(*delivery_.pending);
    delivery_.pending.reset();
    delivery_.sending = true;

    // The document nests as deep as the reply it was built from, free-form
    // members and all, so it is read with the same depth allowed.
    boost::json::parse_options options;
    options.max_depth = model::maxNestingDepth;
    boost::system::error_code error;
    boost::json::parse(document, error, {}, options);
    if (error) {
        delivery_.sending = false;
        log::warning("workspace page: the state document is not JSON");
        fail(unparsableDocument);
        return;
    }

    host_.evaluate(document,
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
