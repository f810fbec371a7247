/*
 * Turns a WebKitGTK page-scheme request into a SchemeTask. requestURL reads the request's address,
 * answer wraps the bytes in a memory stream with the status and headers, and fail finishes the
 * request with an error in the page-load domain.
 */
#include "web/WebWorkspaceViewSchemeTask.h"

#include <libsoup/soup.h>

namespace tessary::web {

namespace {

// The return after the switch covers values outside the enum's two named cases.
const char* describe(PageLoadError error) {
    switch (error) {
        case PageLoadError::fileDoesNotExist:
            return "The requested page does not exist.";
        case PageLoadError::cannotOpenFile:
            return "The requested page could not be opened.";
    }
    return "The requested page could not be loaded.";
}

}  // namespace

GQuark pageLoadErrorQuark() {
    return g_quark_from_static_string("tessary-page-load-error-quark");
}

WebKitSchemeTask::WebKitSchemeTask(WebKitURISchemeRequest* request)
    : request_(platform::gio::Ref<WebKitURISchemeRequest>::retain(request)) {}

std::optional<std::string> WebKitSchemeTask::requestURL() const {
    const char* uri = webkit_uri_scheme_request_get_uri(request_.get());
    // An absent address and an empty one both read as no URL.
    if (!uri || !*uri)
        return std::nullopt;
    return std::string(uri);
}

void WebKitSchemeTask::answer(const PageResponse& response, std::string_view bytes) {
    // g_bytes_new copies the bytes, so the caller's view need not outlive this call.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    auto stream =
        platform::gio::Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
    // The stream holds its own reference to the bytes, so this one can go.
    g_bytes_unref(data);

    auto answer = platform::gio::Ref<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                          nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
        // The header name is matched without regard to case, and its value also becomes the
        // response's content type.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request_.get(), answer.get());
}

void WebKitSchemeTask::fail(PageLoadError error) {
    // The error code is the PageLoadError's integer value.
    GError* failure =
        g_error_new_literal(pageLoadErrorQuark(), static_cast<int>(error), describe(error));
    webkit_uri_scheme_request_finish_error(request_.get(), failure);
    g_error_free(failure);
}

}  // namespace tessary::web
