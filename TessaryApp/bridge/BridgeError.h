#pragma once

// The bridge's failure value. Its description() is the text the user sees.
//
//     BridgeError::unavailable(texts::notConnected)
//     BridgeError::failed(reply.error->message)
//     BridgeError::timedOut()
//     BridgeError::system("Broken pipe")   // a request line could not be written
//     BridgeError::folderUnusable("/src/app does not exist. Choose another folder.")
//
// `system` carries the operating system's own description of a failed write
// to the engine: such a failure is passed on as the system's error, not as a
// bridge failure, and callers that care can tell the two apart by kind().
//
// `folderUnusable` says the engine was not started because it could not work
// in the folder it was given (see FolderCheck.h): choosing another folder is
// the way on, not a reconnect.
//
// A failure of any kind may also say that the engine was lost: the requests
// waiting when the engine exits or sends too much fail for that reason, not
// for one of their own, and their owner reports the loss once, not each of
// them (see lostEngine()).

#include <string>
#include <string_view>
#include <utility>

namespace tessary::bridge {

class BridgeError {
  public:
    enum class Kind { unavailable, failed, timedOut, system, folderUnusable };

    BridgeError() = default;

    [[nodiscard]] static BridgeError unavailable(std::string text) {
        return {Kind::unavailable, std::move(text)};
    }
    [[nodiscard]] static BridgeError failed(std::string text) {
        return {Kind::failed, std::move(text)};
    }
    [[nodiscard]] static BridgeError folderUnusable(std::string text) {
        return {Kind::folderUnusable, std::move(text)};
    }
    [[nodiscard]] static BridgeError timedOut() { return {Kind::timedOut, {}}; }
    [[nodiscard]] static BridgeError system(std::string text) {
        return {Kind::system, std::move(text)};
    }

    [[nodiscard]] Kind kind() const { return kind_; }

    // The same failure, marked as caused by the loss of the engine.
    [[nodiscard]] BridgeError becauseEngineLost() const {
        BridgeError marked = *this;
        marked.lostEngine_ = true;
        return marked;
    }
    // The request failed because the engine went away while it waited.
    [[nodiscard]] bool lostEngine() const { return lostEngine_; }

    // The user-facing text: the carried text, or the fixed time-out text.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const BridgeError&, const BridgeError&) = default;

  private:
    BridgeError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_ = Kind::failed;
    std::string text_;
    bool lostEngine_ = false;
};

}  // namespace tessary::bridge
