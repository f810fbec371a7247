/*
 * Stands in for the update windows in tests. Each show call records which window is up, in `shown`
 * and in `history`, keeps the text or view it was given, and stores its answer callback in a
 * public slot. The test plays the person by calling choose, answerReady, acknowledge or a cancel
 * method, each of which takes the stored callback out of its slot and calls it once. `active` sets
 * what applicationIsActive reports.
 */
#pragma once

// The update windows for tests: remembers what is shown and keeps each
// window's answer for the test to give.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "updates/UpdateWindows.h"

namespace tessary::updates {

class FakeUpdateWindows final : public UpdateWindows {
  public:
    enum class Shown { none, available, checking, downloading, working, ready, upToDate, error };

    void showAvailable(const AvailableUpdateView& update, ChoiceReply answer) override {
        show(Shown::available);
        available = update;
        availableAnswer = std::move(answer);
    }
    void showChecking(std::function<void()> cancelCheck) override {
        show(Shown::checking);
        // Checking and downloading share the one `cancel` slot, so cancelCheck or cancelDownload
        // reaches whichever of the two was shown last.
        cancel = std::move(cancelCheck);
    }
    void showDownloading(const std::string& version,
                         std::function<void()> cancelDownload) override {
        show(Shown::downloading);
        text = version;
        cancel = std::move(cancelDownload);
    }
    void showProgress(std::uint64_t received, std::uint64_t total) override {
        // Progress is kept as (received, total) pairs and changes neither `shown` nor `history`.
        progress.emplace_back(received, total);
    }
    void showWorking(const std::string& working) override {
        show(Shown::working);
        text = working;
    }
    void showReadyToInstall(const std::string& version,
                            std::function<void(bool install)> answer) override {
        show(Shown::ready);
        text = version;
        readyAnswer = std::move(answer);
    }
    void showUpToDate(const std::string& runningVersion, std::function<void()> ok) override {
        show(Shown::upToDate);
        text = runningVersion;
        done = std::move(ok);
    }
    void showError(const std::string& message, std::function<void()> ok) override {
        show(Shown::error);
        text = message;
        done = std::move(ok);
    }
    void close() override {
        show(Shown::none);
        // Records none as shown and counts the close; the stored answers stay in their slots.
        ++closes;
    }
    bool applicationIsActive() const override { return active; }

    // The answers a person would give; each answers the window on screen.
    void choose(UpdateChoice choice) { take(availableAnswer)(choice); }
    void answerReady(bool install) { take(readyAnswer)(install); }
    void acknowledge() { take(done)(); }
    void cancelDownload() { take(cancel)(); }
    void cancelCheck() { take(cancel)(); }

    Shown shown = Shown::none;
    // One entry per show call, close included, so a test can check an order such as checking,
    // available, downloading, ready.
    std::vector<Shown> history;
    std::optional<AvailableUpdateView> available;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    int closes = 0;
    bool active = false;

    ChoiceReply availableAnswer;
    std::function<void(bool)> readyAnswer;
    std::function<void()> done;
    std::function<void()> cancel;

  private:
    void show(Shown next) {
        shown = next;
        history.push_back(next);
    }
    // A window's answer is used once; answering a window that is gone does
    // nothing.
    template <class F>
    static F take(F& answer) {
        // Emptying the slot before the call turns a second answer to the same window into the
        // no-op lambda, and a callback that shows the next window can store that window's answer
        // without the old one being put back.
        F taken = std::exchange(answer, nullptr);
        if (!taken)
            return [](auto...) {};
        return taken;
    }
};

}  // namespace tessary::updates
