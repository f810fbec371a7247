#pragma once

// The store's view of the engine bridge, so a test double can stand in for
// BridgeClient.
//
//     bridge.setOnDisconnect([weak](const std::string& text) { ... });
//     if (auto started = bridge.start("/home/me/project"); !started) {
//         show(started.error().description());
//     }
//     bridge.request("snapshot", {{"known", tag}}, [weak](auto reply) {
//         if (!reply) { show(reply.error().description()); return; }
//         apply(*reply);
//     });
//     bridge.stop();
//
// Everything happens on the main thread. A request's completion runs exactly
// once, always on a later main-loop turn (never inside the call that caused
// it), with the reply when its `ok` is true and otherwise with a BridgeError.
// Completions never run after the bridge is destroyed.

#include <functional>
#include <map>
#include <string>

#include "bridge/BridgeError.h"
#include "core/Result.h"
#include "model/DesktopResponse.h"

namespace tessary::bridge {

class DesktopBridging {
  public:
    using Fields = std::map<std::string, std::string>;
    using Reply = Result<model::DesktopResponse, BridgeError>;
    using Completion = std::function<void(Reply)>;
    using DisconnectHandler = std::function<void(const std::string& text)>;

    virtual ~DesktopBridging() = default;

    // Told once, with a text for the user, when the engine is lost by itself
    // (it exited or sent too much); never for a stop the owner asked for.
    [[nodiscard]] virtual const DisconnectHandler& onDisconnect() const = 0;
    virtual void setOnDisconnect(DisconnectHandler handler) = 0;

    // Stops any running engine, then launches one for the folder (an
    // absolute path). Fails with a BridgeError of kind `unavailable`.
    [[nodiscard]] virtual Result<void, BridgeError> start(const std::string& repository) = 0;

    // Sends one request; see the class comment for how it completes.
    virtual void request(const std::string& method, Fields fields, Completion completion) = 0;

    // Ends the engine and fails every waiting request. Does not call
    // onDisconnect.
    virtual void stop() = 0;
};

}  // namespace tessary::bridge
