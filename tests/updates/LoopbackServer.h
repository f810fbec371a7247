#pragma once

// An HTTPS server on 127.0.0.1 for the updater's tests, on libsoup's server,
// with a certificate made for this server alone. Only a client built with
// TrustAnchors::onlyFromFile(certificatePath()) trusts it. It runs on the
// test's main context: the test iterates the context while it waits.

#include <glib.h>

#include <map>
#include <string>
#include <string_view>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace tessary::updates::testing {

class LoopbackServer {
  public:
    struct Response {
        unsigned status = 200;
        std::string body = {};
        std::map<std::string, std::string> headers = {};
        // Holds the request open without an answer.
        bool stall = false;
    };

    // Makes the certificate in `folder` and starts listening.
    explicit LoopbackServer(const std::string& folder);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "https://127.0.0.1:PORT" followed by `path` ("/feed.json").
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] const std::string& certificatePath() const { return certificate_; }

    void serve(const std::string& path, Response response) { routes_[path] = std::move(response); }
    void remove(const std::string& path) { routes_.erase(path); }
    [[nodiscard]] int requests(const std::string& path) const;
    // Stops listening: the server is gone.
    void stop();

  private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                       gpointer self);

    std::string certificate_;
    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::map<std::string, Response> routes_;
    std::map<std::string, int> requests_;
};

}  // namespace tessary::updates::testing
