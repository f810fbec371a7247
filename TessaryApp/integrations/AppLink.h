#pragma once

// Classifying a link before anything opens it: an ordinary web page, a link
// into one of the two outside agent apps (Codex and Claude) in one of four
// exactly defined shapes, or unsupported. Agent links are accepted only in
// their one canonical encoding, so what the app hands to the agent app is
// exactly what was checked.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::integrations {

struct AppLink {
    enum class Kind { web, agent };

    // One new-thread link shape: the whole prefix and the query keys of the
    // folder and the prompt, in that fixed order.
    struct NewThreadShape {
        std::string_view base;
        std::string_view folder;
        std::string_view prompt;
    };

    Kind kind = Kind::web;
    // For agent links, the app's display name: "the Codex app" or "the
    // Claude app", used when no application can open the link.
    std::string appName;

    bool operator==(const AppLink&) const = default;

    static constexpr std::array<NewThreadShape, 2> newThreadShapes{{
        {"codex://threads/new?", "path", "prompt"},
        {"claude://code/new?", "folder", "q"},
    }};

    // The bytes encodeURIComponent leaves as they are (ECMAScript's set).
    static constexpr std::string_view unreserved =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()";

    // web, agent, or nothing for an unsupported link.
    [[nodiscard]] static std::optional<AppLink> classify(std::string_view link);
    // A Codex thread or Claude resume link carrying exactly one UUID.
    [[nodiscard]] static bool isThreadLink(std::string_view link);
    [[nodiscard]] static bool isNewThreadLink(std::string_view link);
    // 36 bytes, hyphens at 8, 13, 18 and 23, lower-case hexadecimal elsewhere.
    [[nodiscard]] static bool isUUID(std::string_view text);
    [[nodiscard]] static bool isLinkFolder(std::string_view folder);
    [[nodiscard]] static bool isLinkPrompt(std::string_view prompt);
    // The value of "key=value" when it is valid UTF-8 in canonical encoding.
    [[nodiscard]] static std::optional<std::string> decoded(std::string_view piece,
                                                            std::string_view key);
    // Each byte outside `unreserved` as "%" and two upper-case hex digits.
    [[nodiscard]] static std::string encodeURIComponent(std::string_view text);
};

}  // namespace tessary::integrations
