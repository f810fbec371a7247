// Link classification, its canonical-encoding rule and its limits.

#include <gtest/gtest.h>

#include "integrations/AppLink.h"
#include "tests/fixtures/AgentLinkCases.h"

namespace tessary::integrations {
namespace {

const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";
const std::string codexNew = "codex://threads/new?";
const std::string claudeNew = "claude://code/new?";
const std::string folder = "path=%2FUsers%2Fme%2Fproject";
const std::string prompt = "prompt=fix%20the%20tests";

const std::optional<AppLink> web = AppLink{AppLink::Kind::web, ""};
const std::optional<AppLink> codex = AppLink{AppLink::Kind::agent, "the Codex app"};
const std::optional<AppLink> claude = AppLink{AppLink::Kind::agent, "the Claude app"};
const std::optional<AppLink> unsupported = std::nullopt;

std::string describe(const std::optional<AppLink>& link) {
    if (!link) {
        return "unsupported";
    }
    return link->kind == AppLink::Kind::web ? "web" : "agent " + link->appName;
}

TEST(AppLink, ClassifiesEachLink) {
    struct Case {
        std::string link;
        std::optional<AppLink> expected;
    };
    const std::vector<Case> cases{
        {"https://example.com/pull/1", web},
        {"HTTPS://EXAMPLE.COM", web},
        {"http://localhost:8080/?a=b#c", web},
        {"https:no-authority", web},
        {"ftp://example.com/file", unsupported},
        {"javascript:alert(1)", unsupported},
        {"file:///etc/passwd", unsupported},
        {"not a link", unsupported},
        {"", unsupported},
        {"https://example.com/%zz", unsupported},
        // Thread links.
        {"codex://threads/" + uuid, codex},
        {"claude://resume?session=" + uuid, claude},
        {"codex://threads/123E4567-E89B-12D3-A456-426614174000", unsupported},
        {"codex://threads/" + uuid + "/", unsupported},
        {"codex://threads/" + uuid + "?x=1", unsupported},
        {"codex://threads/" + uuid.substr(1), unsupported},
        {"CODEX://threads/" + uuid, unsupported},
        {"claude://resume?session=" + uuid + "&more", unsupported},
        {"claude://threads/" + uuid, unsupported},
        // New-thread links.
        {codexNew + folder + "&" + prompt, codex},
        {claudeNew + "folder=%2Fhome%2Fme&q=hello", claude},
        {codexNew + folder + "&prompt=fix+the+tests", unsupported},
        {codexNew + prompt + "&" + folder, unsupported},
        {codexNew + folder + "&" + prompt + "&x=1", unsupported},
        {codexNew + folder, unsupported},
        {codexNew + folder + "&" + prompt + "&", unsupported},
        {codexNew + "path=%2fUsers%2fme&" + prompt, unsupported},
        {codexNew + "path=%2F&" + prompt, unsupported},
        {codexNew + "path=%2FUsers%2Fme%2F&" + prompt, unsupported},
        {codexNew + "path=%2FUsers%2F..%2Fetc&" + prompt, unsupported},
        {codexNew + "path=%2FUsers%2F.%2Fme&" + prompt, unsupported},
        {codexNew + "path=%2FUsers%2F%2Fme&" + prompt, unsupported},
        {codexNew + "path=/Users/me&" + prompt, unsupported},
        {codexNew + "path=%2Fmy%2Dproject&" + prompt, unsupported},
        {codexNew + "path=%2Fmy-project&" + prompt, codex},
        {codexNew + "path=%2F%FF&" + prompt, unsupported},
        {codexNew + "path=%2Fa%GG&" + prompt, unsupported},
        {codexNew + folder + "&prompt=two%0Alines", codex},
        {codexNew + folder + "&prompt=a%0Db", unsupported},
        {codexNew + folder + "&prompt=a%E2%80%8Db", unsupported},
        {codexNew + folder + "&prompt=%20%0A%20", unsupported},
        {claudeNew + folder + "&" + prompt, unsupported},
        {"codex://threads/new?" + uuid, unsupported},
    };
    for (const auto& c : cases) {
        const auto classified = AppLink::classify(c.link);
        EXPECT_EQ(classified, c.expected)
            << c.link << ": " << describe(classified) << ", expected " << describe(c.expected);
    }
}

TEST(AppLink, EncodesLikeECMAScript) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const std::vector<Case> cases{
        {"a b/\xC3\xA9", "a%20b%2F%C3%A9"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"AZaz09", "AZaz09"},
        {"", ""},
        {"+&=?#%", "%2B%26%3D%3F%23%25"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {"\x7F\xFF", "%7F%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLink::encodeURIComponent(c.text), c.encoded) << c.encoded;
    }
}

TEST(AppLink, DecodesOnlyItsOwnKeyInCanonicalForm) {
    struct Case {
        std::string piece;
        std::string key;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases{
        {"path=%2Fa%20b", "path", "/a b"},          {"path=", "path", ""},
        {"path=%00", "path", std::string(1, '\0')}, {"q=caf%C3%A9", "q", "caf\xC3\xA9"},
        {"pathx=%2Fa", "path", std::nullopt},       {"path", "path", std::nullopt},
        {"prompt=%2Fa", "path", std::nullopt},      {"path=%2fa", "path", std::nullopt},
        {"path=%7E", "path", std::nullopt},         {"path=a+b", "path", std::nullopt},
        {"path=%C3", "path", std::nullopt},         {"path=%", "path", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLink::decoded(c.piece, c.key), c.value) << c.piece;
    }
}

TEST(AppLink, FolderAndPromptLimitsCountUTF16Units) {
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    };
    struct Case {
        std::string name;
        bool (*check)(std::string_view);
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"folder of 1024 units", AppLink::isLinkFolder, "/" + repeated("a", 1023), true},
        {"folder of 1025 units", AppLink::isLinkFolder, "/" + repeated("a", 1024), false},
        {"folder of 1024 units with pairs", AppLink::isLinkFolder, "/" + repeated(smile, 511) + "a",
         true},
        {"folder of 1025 units with pairs", AppLink::isLinkFolder, "/" + repeated(smile, 512),
         false},
        {"root alone", AppLink::isLinkFolder, "/", false},
        {"relative", AppLink::isLinkFolder, "Users/me", false},
        {"accented", AppLink::isLinkFolder, "/home/\xC3\xA4/b", true},
        {"with a tab", AppLink::isLinkFolder, "/a\tb", false},
        {"with a zero-width space", AppLink::isLinkFolder,
         "/a\xE2\x80\x8B"
         "b",
         false},
        {"with a line separator", AppLink::isLinkFolder, "/a\xE2\x80\xA8", false},
        {"with a paragraph separator", AppLink::isLinkFolder, "/a\xE2\x80\xA9", false},
        {"broken UTF-8", AppLink::isLinkFolder, "/a\xC3", false},
        {"prompt of 8000 units", AppLink::isLinkPrompt, repeated("x", 8000), true},
        {"prompt of 8001 units", AppLink::isLinkPrompt, repeated("x", 8001), false},
        {"prompt of 8001 units with a pair", AppLink::isLinkPrompt, repeated("x", 7999) + smile,
         false},
        {"two lines", AppLink::isLinkPrompt, "two\nlines", true},
        {"a tab", AppLink::isLinkPrompt, "tab\there", true},
        {"carriage return", AppLink::isLinkPrompt, "a\r\nb", false},
        {"next line", AppLink::isLinkPrompt,
         "a\xC2\x85"
         "b",
         false},
        {"zero-width joiner", AppLink::isLinkPrompt,
         "a\xE2\x80\x8D"
         "b",
         false},
        {"only white space", AppLink::isLinkPrompt, " \n\t ", false},
        {"only an ideographic space", AppLink::isLinkPrompt, "\xE3\x80\x80", false},
        {"empty", AppLink::isLinkPrompt, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.check(c.text), c.accepted) << c.name;
    }
}

// The engine's tests build links from the same table, so a link the engine
// offers is one the app opens, and the reverse.
TEST(AppLink, TakesExactlyTheNewThreadLinksOfTheSharedTable) {
    const auto cases = testing::agentLinkCases(TESSARY_FIXTURES_DIR);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        for (const auto& shape : AppLink::newThreadShapes) {
            const std::string link = std::string(shape.base) + std::string(shape.folder) + "=" +
                                     AppLink::encodeURIComponent(c.folder) + "&" +
                                     std::string(shape.prompt) + "=" +
                                     AppLink::encodeURIComponent(c.prompt);
            const auto classified = AppLink::classify(link);
            const auto expected = !c.accepted                  ? unsupported
                                  : link.starts_with("codex:") ? codex
                                                               : claude;
            EXPECT_EQ(describe(classified), describe(expected)) << c.name << " in " << shape.base;
        }
    }
}

TEST(AppLink, UUIDsAreLowerCaseCanonical) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {uuid, true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"123e4567-e89b-12d3-a456-42661417400A", false},
        {"123e4567e89b-12d3-a456-4266141740000", false},
        {"123e4567-e89b-12d3-a456-42661417400g", false},
        {uuid + " ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLink::isUUID(c.text), c.accepted) << c.text;
    }
}

}  // namespace
}  // namespace tessary::integrations
