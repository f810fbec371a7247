// The built bundle's "Check for Updates…" on an update server that takes
// its time: the checking window is on screen while the app still waits for
// the server, and closing it (its Cancel) ends the check, so the app lets go
// of the server.
//
// The server is a loopback socket that takes the connection and never
// answers, so the app's TLS handshake waits as on a slow server; the copy of
// the bundle names it as its feed.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

// A server on 127.0.0.1 that takes one connection and says nothing.
class SilentServer {
  public:
    SilentServer() {
        listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listening_ < 0 ||
            ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening_, 4) != 0 ||
            ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (connection_ >= 0)
            ::close(connection_);
        if (listening_ >= 0)
            ::close(listening_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] int port() const { return port_; }

    // Whether a client is connected now: takes a waiting connection, reads
    // and drops what the client sent, and notices when it hung up.
    bool clientConnected() {
        if (connection_ < 0) {
            connection_ = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection_ >= 0)
                ++connections_;
        }
        if (connection_ < 0)
            return false;
        char buffer[4096];
        for (;;) {
            const ssize_t read = ::recv(connection_, buffer, sizeof buffer, 0);
            if (read > 0)
                continue;
            if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            ::close(connection_);
            connection_ = -1;
            return false;
        }
    }
    [[nodiscard]] int connections() const { return connections_; }

  private:
    int listening_ = -1;
    int connection_ = -1;
    int port_ = 0;
    int connections_ = 0;
};

TEST(UpdateCheck, TheCheckingWindowShowsAtOnceAndCancelsTheCheck) {
    Screen screen;
    if (!screen.open())
        GTEST_SKIP() << "no display; run under xvfb-run";
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    Home home;
    const auto repo = home.folder("plain");
    const auto app = bundleWithInfo(
        home.path() / "Tessary",
        {{"TessaryUpdateFeedURL",
          "https://127.0.0.1:" + std::to_string(server.port()) + "/feed.json"},
         {"TessaryUpdatePublicKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}});
    Launch run(home, {"--repo", repo.string()}, "app.log", {}, {}, app);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waitFor([&] {
        return screen.shown("Tessary \u2014 plain").has_value() || run.ended();
    })) << run.output();
    ASSERT_FALSE(run.ended()) << run.output();
    ASSERT_TRUE(waitFor([&] { return actionEnabled("check-for-updates"); })) << run.output();

    activateAction("check-for-updates");
    // The window must come while the app still waits for the server; without
    // it, the first window would be the error once the app gave up.
    std::optional<Window> checking;
    ASSERT_TRUE(waitFor([&] {
        const bool connected = server.clientConnected();
        checking = screen.shown("Software Update");
        return (connected && checking) || server.connections() > 1 ||
               (server.connections() == 1 && !connected);
    })) << run.output();
    ASSERT_TRUE(checking) << "no window while the check waits: " << run.output();
    EXPECT_TRUE(server.clientConnected()) << "the check still waits for the server";
    EXPECT_FALSE(actionEnabled("check-for-updates")) << "one check at a time";

    // Closing the window is its Cancel: the check ends and the app lets go of
    // the server, and the user may check again.
    screen.close(*checking);
    EXPECT_TRUE(waitFor([&] { return !server.clientConnected(); })) << run.output();
    EXPECT_TRUE(waitFor([&] { return !screen.shown("Software Update"); })) << run.output();
    EXPECT_TRUE(waitFor([&] { return actionEnabled("check-for-updates"); })) << run.output();
    EXPECT_EQ(server.connections(), 1);

    run.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return run.ended(); })) << run.output();
    EXPECT_EQ(run.exitStatus(), 0) << run.output();
}

}  // namespace
}  // namespace tessary::shell
