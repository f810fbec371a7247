#pragma once

// A notification server for tests: owns org.freedesktop.Notifications on a
// private bus, records every Notify call and plays clicks and closes the way
// a real server signals them.

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/GioHandles.h"

namespace tessary::testing {

struct ReceivedNotification {
    std::string appName;
    std::uint32_t replacesId = 0;
    std::string appIcon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::map<std::string, std::string> stringHints;
    std::int32_t expireTimeout = 0;
    // The id the server answered with.
    std::uint32_t id = 0;
};

class FakeNotificationServer {
  public:
    // Registers on `connection` and waits until it owns the name.
    FakeNotificationServer(platform::gio::Ref<GDBusConnection> connection,
                           std::vector<std::string> capabilities);
    ~FakeNotificationServer();
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    [[nodiscard]] bool owned() const { return owned_; }
    [[nodiscard]] const std::vector<ReceivedNotification>& received() const { return received_; }
    [[nodiscard]] int capabilityQuestions() const { return capabilityQuestions_; }

    // Broadcast, as servers do.
    void emitActionInvoked(std::uint32_t id, const std::string& action);
    void emitActivationToken(std::uint32_t id, const std::string& token);
    void emitClosed(std::uint32_t id);

    static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data);

  private:
    void emit(const char* member, GVariant* parameters);

    platform::gio::Ref<GDBusConnection> connection_;
    std::vector<std::string> capabilities_;
    std::vector<ReceivedNotification> received_;
    std::uint32_t nextId_ = 40;
    int capabilityQuestions_ = 0;
    guint registration_ = 0;
    guint ownership_ = 0;
    bool owned_ = false;
};

// Emits a signal that looks like a server's click, from any connection.
void emitForeignActionInvoked(GDBusConnection* connection, std::uint32_t id,
                              const std::string& action);

}  // namespace tessary::testing
