#include "web/PageChannel.h"

#include <boost/json/parse.hpp>

#include "core/Log.h"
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

void PageChannel::navigationStarted() {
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
        fail(document.error());
        return;
    }
    if (delivery_.offer(*document))
        flushState();
}

void PageChannel::flushState() {
    if (!ready_ || !attached_ || !shown_)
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

    boost::system::error_code error;
    boost::json::parse(document, error);
    if (error) {
        delivery_.sending = false;
        fail(unparsableDocument);
        return;
    }

    log::startupStep("first delivery sent");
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
            log::startupStep("first delivery done");
            flushState();
            return;
        case Evaluation::Outcome::failed:
            fail(evaluationFailed + evaluation.errorDescription);
            return;
        case Evaluation::Outcome::refused:
            fail(documentRefused);
            return;
    }
}

void PageChannel::fail(const std::string& message) {
    ready_ = false;
    if (attached_ && host_.showFailure)
        host_.showFailure(message);
}

}  // namespace tessary::web
