#pragma once

// Downloads for the updater, over libsoup 3: https only, bounded in size and
// time, each failure turned into one UpdateError.
//
// - Every address, including each redirect's, must be https; a redirect to any
//   other scheme is refused. Redirects are followed by hand (at most five) so
//   that each one is checked before anything is sent to it.
// - Certificates are verified against the trust anchors the client was made
//   with: the system's trust store, unless the client was built with
//   TrustAnchors::onlyFromFile (tests serving loopback HTTPS). Nothing turns
//   verification off, and no setting, variable or file changes which anchors
//   the app uses; see TrustAnchors.
// - A body larger than its request's limit is refused as soon as the server
//   announces it or the bytes pass the limit, so a hostile server cannot fill
//   the disk or memory.
// - A connection that stays silent for the inactivity time-out fails; a
//   request may also have a deadline for the whole transfer.
//
// Completions run on the main context, exactly once, unless the handle was
// dropped or cancelled first. Main thread only.

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"
#include "platform/GioHandles.h"
#include "updates/UpdateError.h"

typedef struct _SoupSession SoupSession;

namespace tessary::updates {

// The certificates a client trusts.
class TrustAnchors {
  public:
    // The system's trust store: what the app always uses.
    [[nodiscard]] static TrustAnchors system() { return {}; }

    // Only the certificates of this PEM file, and not the system's. This is
    // for tests that serve updates from loopback with a certificate made for
    // the test: only a client built in C++ with these anchors trusts it. The
    // app never builds one, and nothing at run time (environment, settings,
    // command line, files) can ask it to.
    [[nodiscard]] static Result<TrustAnchors> onlyFromFile(const std::string& pemPath);

    [[nodiscard]] GTlsDatabase* database() const { return database_.get(); }

  private:
    platform::gio::Ref<GTlsDatabase> database_;
};

// Where a download's bytes go.
class TransferSink {
  public:
    virtual ~TransferSink() = default;
    [[nodiscard]] virtual Result<void, UpdateError> write(const std::uint8_t* bytes,
                                                          std::size_t length) = 0;
};

// Keeps the body in memory (the feed, its signature).
class MemorySink final : public TransferSink {
  public:
    [[nodiscard]] Result<void, UpdateError> write(const std::uint8_t* bytes,
                                                  std::size_t length) override;
    [[nodiscard]] const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Writes the body to a file and computes its SHA-256 on the way.
class FileSink final : public TransferSink {
  public:
    // Creates the file, which must not exist yet.
    [[nodiscard]] static Result<std::unique_ptr<FileSink>, UpdateError> create(
        const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    [[nodiscard]] Result<void, UpdateError> write(const std::uint8_t* bytes,
                                                  std::size_t length) override;
    // Flushes the file to disk; the digest of everything written.
    [[nodiscard]] Result<std::array<std::uint8_t, 32>, UpdateError> finish();

  private:
    FileSink(int fd, GChecksum* checksum) : fd_(fd), checksum_(checksum) {}
    int fd_;
    GChecksum* checksum_;
};

struct TransferRequest {
    std::string url;
    std::uint64_t limit = 0;  // the most bytes the body may have
    // The refusal for a body over the limit.
    UpdateError::Kind tooLarge = UpdateError::Kind::feedTooLarge;
    // The server's "not found" is a refusal of its own for some requests (a
    // missing signature means an unsigned feed).
    UpdateError::Kind notFound = UpdateError::Kind::notFound;
    std::chrono::seconds deadline{0};  // for the whole transfer; zero for none
};

// Ends the transfer when dropped; its completion then never runs.
class TransferHandle {
  public:
    TransferHandle() = default;
    explicit TransferHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    TransferHandle(TransferHandle&& other) noexcept : cancel_(std::move(other.cancel_)) {
        other.cancel_ = nullptr;
    }
    TransferHandle& operator=(TransferHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::move(other.cancel_);
            other.cancel_ = nullptr;
        }
        return *this;
    }
    ~TransferHandle() { cancel(); }
    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }

  private:
    std::function<void()> cancel_;
};

class HttpsClient {
  public:
    using Progress =
        std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;
    // The number of bytes received, or why the transfer failed.
    using Completion = std::function<void(Result<std::uint64_t, UpdateError>)>;

    HttpsClient(TrustAnchors anchors, std::string userAgent,
                std::chrono::seconds inactivity = std::chrono::seconds(30));
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    // Whether this system can speak TLS at all (glib-networking installed).
    [[nodiscard]] static bool systemSupportsTLS();

    [[nodiscard]] TransferHandle get(TransferRequest request, std::shared_ptr<TransferSink> sink,
                                     Progress progress, Completion completion);

  private:
    struct Transfer;
    platform::gio::Ref<SoupSession> session_;
};

}  // namespace tessary::updates
