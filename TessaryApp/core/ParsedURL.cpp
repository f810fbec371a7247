/*
 * Takes apart an absolute URL with GLib's GUri after a character screen that GLib does not apply
 * itself, copying each part into std::string before the GUri is released.
 */
#include "core/ParsedURL.h"

#include <glib.h>

#include <memory>

namespace tessary::core {

namespace {

// Unreserved, reserved and the percent sign; GLib checks the escapes.
bool allowedInURL(char c) {
    // g_ascii_isalnum is ASCII only, so raw UTF-8 bytes, spaces and other controls are refused.
    if (g_ascii_isalnum(c))
        return true;
    static constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=%";
    return others.find(c) != std::string_view::npos;
}

// GLib gives null for an absent part; this keeps it as nullopt, distinct from an empty one.
std::optional<std::string> copied(const char* text) {
    if (!text)
        return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<ParsedURL> ParsedURL::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    for (const char c : text)
        if (!allowedInURL(c))
            return std::nullopt;

    // g_uri_parse needs a NUL-terminated string, which the string_view need not be.
    const std::string owned(text);
    // The deleter releases the GUri on every return path.
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
    if (!uri)
        return std::nullopt;

    ParsedURL parsed;
    // GLib gives a non-null scheme and path for a parsed absolute URI, so these two are copied
    // without the null check.
    parsed.scheme = g_uri_get_scheme(uri.get());
    parsed.userInfo = copied(g_uri_get_userinfo(uri.get()));
    parsed.host = copied(g_uri_get_host(uri.get()));
    parsed.path = g_uri_get_path(uri.get());
    parsed.query = copied(g_uri_get_query(uri.get()));
    parsed.fragment = copied(g_uri_get_fragment(uri.get()));
    return parsed;
}

}  // namespace tessary::core
