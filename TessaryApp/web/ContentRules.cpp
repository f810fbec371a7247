#include "web/ContentRules.h"

#include <glib.h>

#include <array>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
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
    Rule{"^[a-zA-Z][a-zA-Z0-9+.-]*:", "block"},      Rule{"^file:", "ignore-previous-rules"},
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

// The web engine reads a filter as a regular expression: characters with a
// meaning there are escaped so the folder's address matches only itself.
std::string literalPattern(std::string_view text) {
    static constexpr std::string_view special = R"(\^$.|?*+()[]{})";
    std::string pattern;
    for (const char c : text) {
        if (special.find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// One rule object, members in the order the first list writes them.
boost::json::object ruleObject(std::string filter, bool caseSensitive, std::string_view action) {
    boost::json::object trigger;
    trigger["url-filter"] = std::move(filter);
    trigger["url-filter-is-case-sensitive"] = caseSensitive;
    boost::json::object object;
    object["trigger"] = std::move(trigger);
    object["action"] = boost::json::object{{"type", action}};
    return object;
}

}  // namespace

const std::string& contentRulesText() {
    static const std::string text = encodeRules();
    return text;
}

std::string contentRulesIdentifier(const std::string& rulesText) {
    return digestIdentifier("TessaryLocalResources-", rulesText);
}

std::string webFolderRulesText(const std::string& webFolderURL) {
    // Scheme letters may come in any case; the folder's path may not, as the
    // file system tells case apart.
    const boost::json::array folderRules{
        ruleObject("^file:", false, "block"),
        ruleObject("^" + literalPattern(webFolderURL), true, "ignore-previous-rules"),
    };
    return boost::json::serialize(folderRules);
}

std::string webFolderRulesIdentifier(const std::string& rulesText) {
    return digestIdentifier("TessaryWebFolder-", rulesText);
}

const std::string& contentRulesIdentifier() {
    static const std::string identifier = contentRulesIdentifier(contentRulesText());
    return identifier;
}

}  // namespace tessary::web
