#include "web/ContentRules.h"

#include <glib.h>

#include <array>
#include <memory>
#include <string_view>

namespace tessary::web {

namespace {

struct Rule {
    std::string_view urlFilter;
    std::string_view action;
};

// Order matters: the first rule blocks every scheme and the later ones lift
// the block again for the schemes a local page needs.
constexpr std::array rules{
    Rule{"^[a-zA-Z][a-zA-Z0-9+.-]*:", "block"},      Rule{"^tessary-app:", "ignore-previous-rules"},
    Rule{"^data:", "ignore-previous-rules"},         Rule{"^blob:", "ignore-previous-rules"},
    Rule{"^tessary-page:", "ignore-previous-rules"},
};

// None of the filters holds a character that JSON would escape, so the text
// is written by hand in the exact member order the identifier depends on.
std::string encodeRules() {
    std::string text = "[";
    for (const auto& rule : rules) {
        if (text.size() > 1)
            text += ',';
        text += R"({"trigger":{"url-filter":")";
        text += rule.urlFilter;
        text += R"(","url-filter-is-case-sensitive":false},"action":{"type":")";
        text += rule.action;
        text += R"("}})";
    }
    text += ']';
    return text;
}

// The prefix and the first 8 bytes of the SHA-256 digest of the text.
std::string digestIdentifier(std::string_view prefix, const std::string& rulesText) {
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
        g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(rulesText.data()),
                      static_cast<gssize>(rulesText.size()));
    std::array<guint8, 32> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &length);

    static constexpr std::string_view hex = "0123456789abcdef";
    std::string identifier(prefix);
    for (std::size_t i = 0; i < 8; ++i) {
        identifier += hex[digest[i] >> 4];
        identifier += hex[digest[i] & 0x0f];
    }
    return identifier;
}

}  // namespace

const std::string& contentRulesText() {
    static const std::string text = encodeRules();
    return text;
}

std::string contentRulesIdentifier(const std::string& rulesText) {
    return digestIdentifier("TessaryLocalResources-", rulesText);
}

const std::string& contentRulesIdentifier() {
    static const std::string identifier = contentRulesIdentifier(contentRulesText());
    return identifier;
}

}  // namespace tessary::web
