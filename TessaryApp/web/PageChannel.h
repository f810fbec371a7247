#pragma once

// The channel that hands the state document to the workspace page.
//
// The page gets the complete document each time, never a difference, one
// delivery at a time (the web view may leave out a snapshot the page already
// holds, and its delivery script puts it back before the page sees it); a
// document equal to the last one offered is not queued again and a newer
// document replaces one still waiting. Nothing goes out
// before the page has said "ready", and every main-frame navigation that
// replaces the page begins again from nothing. A completion that belongs to an earlier page load
// is recognised by the page generation and ignored.
//
// This is the web-engine-free half of the web workspace's coordinator: the
// coordinator supplies the document, the web view's address, the script
// evaluation and the failure label through Host, and calls the event
// operations below from its WebKit callbacks. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Generation.h"
#include "core/Lifetime.h"
#include "core/Result.h"
#include "web/SnapshotPart.h"
#include "web/StateDocument.h"
#include "web/WebStateDelivery.h"

namespace tessary::web {

// How the page took one delivery.
struct Evaluation {
    enum class Outcome {
        accepted,  // the script resolved to the boolean true
        refused,   // it resolved to anything else (false, no receive function, not a boolean)
        failed,    // it threw, or the evaluation itself failed
    };
    Outcome outcome = Outcome::accepted;
    std::string errorDescription;  // for failed: the error's own text
};

class PageChannel {
  public:
    using Completion = std::function<void(const Evaluation&)>;

    struct Host {
        // The current state document, or the text to show when it cannot be
        // encoded.
        std::function<Result<StateDocument>()> buildDocument;
        // The address of the document the web view shows, if any: where
        // its last load committed, not a navigation still on its way (which
        // may yet be refused, leaving the page where it was).
        std::function<std::optional<std::string>()> currentURL;
        // Runs the delivery script with the document as its "state" argument
        // and calls `done` once, on the main thread, when it has settled. It
        // may call it after the channel is gone; that call does nothing.
        // The document is handed over, so that a long one need not be copied
        // to outlive the call.
        std::function<void(StateDocument document, Completion done)> evaluate;
        // Shows the message in place of the page.
        std::function<void(const std::string& message)> showFailure;
    };

    explicit PageChannel(Host host);
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    // The page's own file URL, once the host has found it.
    void setIndexURL(std::optional<std::string> indexURL);
    [[nodiscard]] const std::optional<std::string>& indexURL() const { return indexURL_; }

    // The host view is in place: offers the current document (nothing is sent
    // before "ready").
    void attach();
    // The host view is going away: starts over and forgets the host.
    void detach();
    // A main-frame navigation committed: the document that took the
    // deliveries is gone, and the new one will have to say "ready" again. A
    // navigation that never commits leaves the page, so it resets nothing.
    void navigationCommitted();
    // The app ends the page's process to load the page again: deliveries
    // start over as after a navigation, and the end of one still on its way
    // (which fails with the process) is ignored.
    void restart();
    // The page said "ready". The first time after a reset the delivery record
    // is emptied, so the current document goes out even if it was offered
    // before.
    void pageReady();

    // Builds and offers the current document and starts a delivery when the
    // offer says so.
    void queueCurrentState();

    // Whether the page can be seen (its window shown). While it cannot, the
    // document is neither built nor delivered: a workspace that changes all
    // day would otherwise cost a build, a parse and a layout for each change
    // that nobody sees. Showing the page again delivers the current document.
    void setShown(bool shown);
    [[nodiscard]] bool isShown() const { return shown_; }

    // Stops deliveries until the next "ready" and shows the message in place
    // of the page. The delivery record is kept, so offers go on being
    // recorded.
    void fail(const std::string& message);

    // The process that ran the page ended: shows the message, and it stays.
    // An evaluation still in flight belonged to the page that is gone, so its
    // end is ignored, and no later failure is shown over the one that explains
    // them all.
    void pageEnded(const std::string& message);

    [[nodiscard]] bool isReady() const { return ready_; }
    [[nodiscard]] bool isAttached() const { return attached_; }
    [[nodiscard]] const WebStateDelivery& delivery() const { return delivery_; }
    [[nodiscard]] const core::Generation& pageGeneration() const { return pageGeneration_; }

  private:
    void reset();
    void flushState();
    void finishEvaluation(const core::Generation& started, const Evaluation& evaluation);

    Host host_;
    bool ready_ = false;
    bool attached_ = false;
    bool ended_ = false;
    bool shown_ = true;
    WebStateDelivery delivery_;
    // The snapshot text of the last document found to be JSON.
    std::shared_ptr<const std::string> checkedSnapshot_;
    core::Generation pageGeneration_;
    std::optional<std::string> indexURL_;
    core::Lifetime lifetime_;  // last, so completions see the channel gone first
};

}  // namespace tessary::web
