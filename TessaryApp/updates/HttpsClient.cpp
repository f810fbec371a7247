/*
 * Fetches https resources with libsoup and streams each body into a sink. get checks the address,
 * starts an optional deadline timer and a Transfer. The Transfer sends without automatic
 * redirects, checks each redirect itself, checks the status and declared length, then reads the
 * body in chunks into the sink until end of stream, the byte limit, an error or a cancel. Every
 * outcome goes through Transfer::finish, which acts only the first time, cancels whatever is in
 * flight and calls the completion unless the handle cancelled.
 */
#include "updates/HttpsClient.h"

#include <errno.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <string.h>
#include <unistd.h>

#include <utility>

namespace tessary::updates {

namespace {

using Kind = UpdateError::Kind;

constexpr int maximumRedirects = 5;
constexpr gsize readSize = 64 * 1024;

// Out-of-space, quota and file-size errors all read as noSpace; any other errno becomes
// installFailed with the system's text.
UpdateError fromSystemError(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return UpdateError::make(Kind::noSpace);
    return UpdateError::make(Kind::installFailed, g_strerror(error));
}

// A GIO error as the user's refusal text. Network trouble of every kind
// (no route, no name, refused, reset) reads as "could not reach".
UpdateError fromGError(const GError* error) {
    // TLS trouble of any kind is reported as a certificate refusal.
    if (error->domain == G_TLS_ERROR)
        return UpdateError::make(Kind::certificate);
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_TIMED_OUT:
                return UpdateError::make(Kind::timedOut);
            case G_IO_ERROR_CANCELLED:
                return UpdateError::make(Kind::cancelled);
            case G_IO_ERROR_NO_SPACE:
                return UpdateError::make(Kind::noSpace);
            default:
                break;
        }
    }
    return UpdateError::make(Kind::offline);
}

bool isRedirect(guint status) {
    // 304 is not listed, so a not-modified answer falls to the non-2xx check and is a server
    // error.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Result<TrustAnchors> TrustAnchors::onlyFromFile(const std::string& pemPath) {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(pemPath.c_str(), &error);
    if (!database) {
        // A null error without a database still gets a message.
        std::string message = error ? error->message : "no TLS support";
        g_clear_error(&error);
        return fail(message);
    }
    TrustAnchors anchors;
    anchors.database_ = platform::gio::Ref<GTlsDatabase>::adopt(database);
    return anchors;
}

Result<void, UpdateError> MemorySink::write(const std::uint8_t* bytes, std::size_t length) {
    bytes_.append(reinterpret_cast<const char*>(bytes), length);
    return {};
}

Result<std::unique_ptr<FileSink>, UpdateError> FileSink::create(const std::string& path) {
    // O_EXCL refuses a path that already exists, so only a file created here is written; mode 0600
    // leaves it to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failure{fromSystemError(errno)};
    return std::unique_ptr<FileSink>(new FileSink(fd, g_checksum_new(G_CHECKSUM_SHA256)));
}

FileSink::~FileSink() {
    if (fd_ >= 0)
        ::close(fd_);
    g_checksum_free(checksum_);
}

Result<void, UpdateError> FileSink::write(const std::uint8_t* bytes, std::size_t length) {
    // The whole buffer is hashed once up front. The loop then resumes after short writes and
    // retries after EINTR until every byte is out.
    g_checksum_update(checksum_, bytes, static_cast<gssize>(length));
    while (length > 0) {
        const ssize_t written = ::write(fd_, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Failure{fromSystemError(errno)};
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return {};
}

Result<std::array<std::uint8_t, 32>, UpdateError> FileSink::finish() {
    // A full disk may only show when the data reaches it.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return Failure{fromSystemError(errno)};
    std::array<std::uint8_t, 32> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(checksum_, digest.data(), &length);
    // The descriptor stays open until the sink is destroyed.
    return digest;
}

// One GET with its redirects. GLib's callbacks each hold a strong reference
// until they run, so the transfer lives as long as an operation is in flight;
// `abandoned` keeps the completion from running once the handle is gone.
struct HttpsClient::Transfer : std::enable_shared_from_this<Transfer> {
    platform::gio::Ref<SoupSession> session;
    TransferRequest request;
    std::shared_ptr<TransferSink> sink;
    Progress progress;
    Completion completion;
    platform::gio::Ref<GCancellable> cancellable =
        platform::gio::Ref<GCancellable>::adopt(g_cancellable_new());
    platform::gio::Ref<SoupMessage> message;
    platform::gio::Ref<GInputStream> stream;
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    int redirects = 0;
    guint deadline = 0;
    bool timedOut = false;
    bool abandoned = false;
    bool finished = false;

    using Self = std::shared_ptr<Transfer>;

    // hold puts a heap copy of the shared pointer into GLib's user data, keeping the transfer
    // alive. release takes that copy back and frees the heap slot, so each hold must be matched by
    // exactly one release.
    static gpointer hold(const Self& self) { return new Self(self); }
    static Self release(gpointer data) {
        std::unique_ptr<Self> held(static_cast<Self*>(data));
        return *held;
    }

    void begin(GUri* uri) {
        // Every hop, the first request and each redirect, gets a fresh message.
        message = platform::gio::Ref<SoupMessage>::adopt(soup_message_new_from_uri("GET", uri));
        // Redirects are checked here, one by one, before they are followed.
        soup_message_set_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
                                &Transfer::sent, hold(shared_from_this()));
    }

    static void sent(GObject*, GAsyncResult* result, gpointer data) {
        // Taking the reference back first means it is dropped on every return path.
        const Self self = release(data);
        GError* error = nullptr;
        GInputStream* body = soup_session_send_finish(self->session.get(), result, &error);
        if (!body) {
            self->fail(error);
            g_clear_error(&error);
            return;
        }
        self->stream = platform::gio::Ref<GInputStream>::adopt(body);
        self->received_headers();
    }

    void received_headers() {
        // Only the headers have arrived here; the body is read from `stream`.
        const guint status = soup_message_get_status(message.get());
        SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
        if (isRedirect(status)) {
            const char* location = soup_message_headers_get_one(headers, "Location");
            follow(location);
            return;
        }
        // 404 and 410 report the error kind the caller chose for this request.
        if (status == SOUP_STATUS_NOT_FOUND || status == SOUP_STATUS_GONE) {
            finish(Failure{UpdateError::make(request.notFound)});
            return;
        }
        if (status < 200 || status >= 300) {
            finish(Failure{UpdateError::make(Kind::serverError, "HTTP " + std::to_string(status))});
            return;
        }
        // Only a declared Content-Length is checked early and reported as the total. A body
        // without one has no total and is held to the limit as it arrives.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
            const goffset length = soup_message_headers_get_content_length(headers);
            if (length >= 0 && static_cast<std::uint64_t>(length) > request.limit) {
                finish(Failure{UpdateError::make(request.tooLarge)});
                return;
            }
            total = static_cast<std::uint64_t>(length);
        }
        read();
    }

    void follow(const char* location) {
        // `redirects` is incremented first, so five redirects are followed and the sixth is
        // refused. A redirect without Location ends the same way.
        if (!location || ++redirects > maximumRedirects) {
            finish(Failure{UpdateError::make(Kind::serverError, "too many redirects")});
            return;
        }
        // A relative Location is resolved against the address just fetched.
        GUri* next = g_uri_parse_relative(soup_message_get_uri(message.get()), location,
                                          static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
        const bool secure = next && g_strcmp0(g_uri_get_scheme(next), "https") == 0 &&
                            g_uri_get_host(next) && *g_uri_get_host(next) &&
                            !g_uri_get_userinfo(next);
        if (!secure) {
            if (next)
                g_uri_unref(next);
            finish(Failure{UpdateError::make(Kind::insecureRedirect)});
            return;
        }
        // The redirect answer's body is dropped before the next request starts.
        stream = {};
        begin(next);
        g_uri_unref(next);
    }

    void read() {
        // Reads at most 64 KiB per call, and each read holds its own reference to the transfer.
        g_input_stream_read_bytes_async(stream.get(), readSize, G_PRIORITY_DEFAULT,
                                        cancellable.get(), &Transfer::readDone,
                                        hold(shared_from_this()));
    }

    static void readDone(GObject* source, GAsyncResult* result, gpointer data) {
        const Self self = release(data);
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!bytes) {
            self->fail(error);
            g_clear_error(&error);
            return;
        }
        gsize length = 0;
        const auto* data_ = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &length));
        // An empty chunk means end of stream, and the completion gets the byte count.
        if (length == 0) {
            g_bytes_unref(bytes);
            self->finish(self->received);
            return;
        }
        // The limit is checked before writing: with a limit of 1000 and 990 received, a 20-byte
        // chunk fails and none of it reaches the sink.
        if (self->received + length > self->request.limit) {
            g_bytes_unref(bytes);
            self->finish(Failure{UpdateError::make(self->request.tooLarge)});
            return;
        }
        auto written = self->sink->write(data_, length);
        g_bytes_unref(bytes);
        if (!written) {
            self->finish(Failure{std::move(written).error()});
            return;
        }
        self->received += length;
        // No progress is reported once the handle has cancelled.
        if (self->progress && !self->abandoned)
            self->progress(self->received, self->total);
        // The progress callback may have cancelled and ended the transfer; reading stops then.
        if (!self->finished)
            self->read();
    }

    void fail(const GError* error) {
        // The deadline timer cancels through the cancellable, so GIO reports a cancel; timedOut
        // makes it count as a timeout instead.
        if (timedOut)
            finish(Failure{UpdateError::make(Kind::timedOut)});
        else
            finish(Failure{fromGError(error)});
    }

    void finish(Result<std::uint64_t, UpdateError> outcome) {
        // Acts only once; later outcomes, such as a read that fails after a cancel, are dropped.
        if (finished)
            return;
        finished = true;
        if (deadline)
            g_source_remove(std::exchange(deadline, 0));
        // The connection is not reused for a body left unread.
        g_cancellable_cancel(cancellable.get());
        stream = {};
        // exchange empties `completion` before calling it, so it runs at most once.
        if (!abandoned && completion)
            std::exchange(completion, nullptr)(std::move(outcome));
    }

    void cancel() {
        // Set first, so the cancelled outcome is not delivered to the caller who asked for it.
        abandoned = true;
        finish(Failure{UpdateError::make(Kind::cancelled)});
    }
};

HttpsClient::HttpsClient(TrustAnchors anchors, std::string userAgent,
                         std::chrono::seconds inactivity) {
    // The inactivity time serves as both the I/O timeout and the idle-connection timeout.
    session_ = platform::gio::Ref<SoupSession>::adopt(soup_session_new_with_options(
        "user-agent", userAgent.c_str(), "timeout", static_cast<guint>(inactivity.count()),
        "idle-timeout", static_cast<guint>(inactivity.count()), nullptr));
    // Without a database of its own, the session keeps its default one.
    if (anchors.database())
        g_object_set(session_.get(), "tls-database", anchors.database(), nullptr);
    // The bytes counted and hashed are the bytes the server signed for, so no
    // content coding is asked for or undone.
    soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
}

HttpsClient::~HttpsClient() {
    // Aborting ends every request still pending on this session.
    soup_session_abort(session_.get());
}

bool HttpsClient::systemSupportsTLS() {
    return g_tls_backend_supports_tls(g_tls_backend_get_default());
}

TransferHandle HttpsClient::get(TransferRequest request, std::shared_ptr<TransferSink> sink,
                                Progress progress, Completion completion) {
    auto transfer = std::make_shared<Transfer>();
    transfer->session = session_;
    transfer->request = std::move(request);
    transfer->sink = std::move(sink);
    transfer->progress = std::move(progress);
    transfer->completion = std::move(completion);

    GUri* uri = g_uri_parse(transfer->request.url.c_str(),
                            static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    // The first address gets the same https, host and no-user-information test as a redirect, and
    // a failure is reported as insecureRedirect.
    const bool secure = uri && g_strcmp0(g_uri_get_scheme(uri), "https") == 0 &&
                        g_uri_get_host(uri) && *g_uri_get_host(uri) && !g_uri_get_userinfo(uri);
    if (!secure) {
        if (uri)
            g_uri_unref(uri);
        // Reported on a later turn, like every other outcome.
        auto held = Transfer::hold(transfer);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const auto self = Transfer::release(data);
                self->finish(Failure{UpdateError::make(Kind::insecureRedirect)});
                return G_SOURCE_REMOVE;
            },
            held, nullptr);
    } else {
        if (transfer->request.deadline.count() > 0) {
            // The timer holds only a weak pointer, so it does not keep the transfer alive; the
            // destroy notify frees that pointer when the source goes away.
            std::weak_ptr<Transfer> weak = transfer;
            transfer->deadline = g_timeout_add_seconds_full(
                G_PRIORITY_DEFAULT, static_cast<guint>(transfer->request.deadline.count()),
                [](gpointer data) -> gboolean {
                    if (auto self = static_cast<std::weak_ptr<Transfer>*>(data)->lock()) {
                        // Cleared first so that finish does not remove the source that is running
                        // now.
                        self->deadline = 0;
                        self->timedOut = true;
                        g_cancellable_cancel(self->cancellable.get());
                    }
                    return G_SOURCE_REMOVE;
                },
                new std::weak_ptr<Transfer>(weak),
                [](gpointer data) { delete static_cast<std::weak_ptr<Transfer>*>(data); });
        }
        transfer->begin(uri);
        g_uri_unref(uri);
    }
    std::weak_ptr<Transfer> weak = transfer;
    // The handle keeps only a weak pointer, so cancelling after the transfer has ended and been
    // freed does nothing.
    return TransferHandle([weak] {
        if (auto self = weak.lock())
            self->cancel();
    });
}

}  // namespace tessary::updates
