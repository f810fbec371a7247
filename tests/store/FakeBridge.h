#pragma once

// A bridge the test drives by hand: it records every start, stop and request,
// starts or fails as told, and completes requests only when the test says so,
// in any order. Like the real bridge, a stop fails every waiting request with
// "Tessary disconnected." and a lost engine fails them with its text before
// onDisconnect is told; those completions run on a later scheduler turn.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/DesktopBridging.h"
#include "core/Scheduler.h"

namespace tessary::store::testing {

class FakeBridge final : public bridge::DesktopBridging {
  public:
    struct Request {
        std::string method;
        Fields fields;
        Completion completion;  // empty once completed
    };

    explicit FakeBridge(core::Scheduler& scheduler) : scheduler_(scheduler) {}

    [[nodiscard]] const DisconnectHandler& onDisconnect() const override { return onDisconnect_; }
    void setOnDisconnect(DisconnectHandler handler) override { onDisconnect_ = std::move(handler); }

    Result<void, bridge::BridgeError> start(const std::string& repository) override {
        stop();
        --stops;  // the stop inside start is not the owner's
        starts.push_back(repository);
        if (!startFailures.empty()) {
            auto failure = startFailures.front();
            startFailures.pop_front();
            if (failure) {
                running = false;
                return Failure{*failure};
            }
        }
        running = true;
        return {};
    }

    void request(const std::string& method, Fields fields, Completion completion) override {
        requests.push_back({method, std::move(fields), std::move(completion)});
    }

    void stop() override {
        ++stops;
        running = false;
        failWaiting(bridge::BridgeError::unavailable("Tessary disconnected."));
    }

    // The engine exits by itself with this text.
    void lose(const std::string& text) {
        running = false;
        failWaiting(bridge::BridgeError::failed(text).becauseEngineLost());
        if (onDisconnect_) {
            onDisconnect_(text);
        }
    }

    // Completes request `index` now (the test calls this between turns).
    void complete(std::size_t index, Reply reply) {
        auto& waiting = requests.at(index);
        auto completion = std::move(waiting.completion);
        waiting.completion = nullptr;
        if (completion) {
            completion(std::move(reply));
        }
    }

    // Completes the most recent waiting request of this method.
    void completeLatest(const std::string& method, Reply reply) {
        for (std::size_t i = requests.size(); i-- > 0;) {
            if (requests[i].method == method && requests[i].completion) {
                complete(i, std::move(reply));
                return;
            }
        }
        throw std::logic_error("no waiting " + method + " request");
    }

    [[nodiscard]] std::size_t waitingCount() const {
        std::size_t count = 0;
        for (const auto& request : requests) {
            count += request.completion ? 1 : 0;
        }
        return count;
    }

    [[nodiscard]] std::size_t count(const std::string& method) const {
        std::size_t found = 0;
        for (const auto& request : requests) {
            found += request.method == method ? 1 : 0;
        }
        return found;
    }

    [[nodiscard]] const Request& last() const { return requests.back(); }

    std::vector<std::string> starts;
    int stops = 0;
    bool running = false;
    // Each start takes the front entry: a failure, or nothing for success.
    std::deque<std::optional<bridge::BridgeError>> startFailures;
    std::vector<Request> requests;

  private:
    void failWaiting(const bridge::BridgeError& error) {
        for (auto& waiting : requests) {
            if (!waiting.completion) {
                continue;
            }
            auto completion = std::move(waiting.completion);
            waiting.completion = nullptr;
            scheduler_.post(
                [completion = std::move(completion), error] { completion(Failure{error}); });
        }
    }

    core::Scheduler& scheduler_;
    DisconnectHandler onDisconnect_;
};

}  // namespace tessary::store::testing
