/*
 * Reads the update feed's address and its 32-byte signing key from the bundle's info, and refuses
 * the whole configuration when either is missing or fails its check. signatureURL then derives the
 * signature's address from the feed's using GLib's URI parser.
 */
#include "updates/UpdateConfiguration.h"

#include <glib.h>

#include <memory>

#include "updates/Feed.h"

namespace tessary::updates {

std::optional<UpdateConfiguration> UpdateConfiguration::read(const core::BundleInfo& bundle) {
    const auto feed = bundle.string(feedKey);
    const auto keyText = bundle.string(publicKeyKey);
    if (!feed || !keyText || !isSafeHttpsURL(*feed))
        return std::nullopt;
    const auto key = decodeBase64Array<32>(*keyText);
    if (!key)
        return std::nullopt;
    return UpdateConfiguration{*feed, *key};
}

std::string UpdateConfiguration::signatureURL() const {
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(feedURL.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
    // When the address does not parse, ".sig" goes on the end of the raw text, so a query or
    // fragment would come before it.
    if (!uri)
        return feedURL + ".sig";
    const std::string path = std::string(g_uri_get_path(uri.get())) + ".sig";
    std::unique_ptr<GUri, decltype(&g_uri_unref)> signature(
        g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri.get()), nullptr,
                    g_uri_get_host(uri.get()), g_uri_get_port(uri.get()), path.c_str(),
                    g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())),
        &g_uri_unref);
    std::unique_ptr<char, decltype(&g_free)> text(g_uri_to_string(signature.get()), &g_free);
    return text.get();
}

}  // namespace tessary::updates
