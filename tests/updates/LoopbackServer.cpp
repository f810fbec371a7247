#include "LoopbackServer.h"

#include <libsoup/soup.h>

#include <stdexcept>

namespace tessary::updates::testing {

namespace {

// A self-signed certificate for 127.0.0.1, valid for two days.
void makeCertificate(const std::string& certificate, const std::string& key) {
    // The paths are single-quoted so that the shell-style parsing of g_spawn_command_line_sync
    // keeps each one a single argument even when the folder holds spaces.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        key + "' -out '" + certificate + "'";
    gint status = 0;
    gchar* errors = nullptr;
    const gboolean ran =
        g_spawn_command_line_sync(command.c_str(), nullptr, &errors, &status, nullptr);
    // openssl's standard error is copied before it is freed so that the exception can carry its
    // explanation.
    const std::string message = errors ? errors : "";
    g_free(errors);
    // Both a spawn that failed and an openssl that exited with a nonzero status end the
    // constructor with an exception.
    if (!ran || !g_spawn_check_wait_status(status, nullptr))
        throw std::runtime_error("openssl could not make the test certificate: " + message);
}

}  // namespace

LoopbackServer::LoopbackServer(const std::string& folder)
    : certificate_(folder + "/server-certificate.pem") {
    const std::string key = folder + "/server-key.pem";
    makeCertificate(certificate_, key);
    GError* error = nullptr;
    GTlsCertificate* tls =
        g_tls_certificate_new_from_files(certificate_.c_str(), key.c_str(), &error);
    if (!tls)
        throw std::runtime_error(error ? error->message : "no certificate");
    // Setting the property gives the server its own reference to the certificate, which is why the
    // local reference is dropped next.
    server_ = soup_server_new("tls-certificate", tls, nullptr);
    g_object_unref(tls);
    // A null path registers the handler for every path; `this` is the callback's data, so the
    // server has to be stopped before the object goes, as the destructor does.
    soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
    if (!soup_server_listen_local(server_, 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
                                  &error))
        throw std::runtime_error(error ? error->message : "cannot listen");
    GSList* uris = soup_server_get_uris(server_);
    // Listening on a single local address gives one URI, and its port is the one url() reports.
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
    stop();
}

std::string LoopbackServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int LoopbackServer::requests(const std::string& path) const {
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

void LoopbackServer::stop() {
    if (!server_)
        return;
    soup_server_disconnect(server_);
    g_object_unref(server_);
    server_ = nullptr;
}

void LoopbackServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                            gpointer data) {
    auto* self = static_cast<LoopbackServer*>(data);
    // The count goes up before the route lookup, so a 404 or a stalled request is counted as well.
    ++self->requests_[path];
    const auto route = self->routes_.find(path);
    if (route == self->routes_.end()) {
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    const Response& response = route->second;
    if (response.stall) {
        // A paused message is never answered, so the client waits until its own time-out or until
        // the server is stopped.
        soup_server_message_pause(message);
        return;
    }
    soup_server_message_set_status(message, response.status, nullptr);
    // Replacing rather than appending lets a route's header take the place of any default header
    // of the same name.
    for (const auto& [name, value] : response.headers)
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     name.c_str(), value.c_str());
    // SOUP_MEMORY_COPY copies the body, so a later serve() that replaces this route cannot change
    // a response already under way.
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

}  // namespace tessary::updates::testing
