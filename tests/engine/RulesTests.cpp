// The engine's text rules that decide what the app receives: repository
// facts read from git's files, agent links, and the cut of long titles.

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/DeepLink.h"
#include "engine/GitInfo.h"
#include "engine/LineReader.h"
#include "engine/TextRules.h"
#include "tests/fixtures/AgentLinkCases.h"

namespace tessary::engine {
namespace {

TEST(GitFacts, BranchFromHead) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"ref: refs/heads/main\n", "main"},
        {"ref: refs/heads/feature/x-1", "feature/x-1"},
        {"3f786850e387550fdab836ed7e6dc881de23001b\n", "3f78685"},
        {"ref: refs/heads/", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [head, branch] : cases)
        EXPECT_EQ(branchFromHead(head), branch) << head;
}

TEST(GitFacts, SlugAndPageFromRemote) {
    struct Case {
        const char* url;
        std::optional<std::string> slug, page;
    };
    const Case cases[] = {
        {"https://github.com/acme/ledger.git", "acme/ledger", "https://github.com/acme/ledger"},
        {"git@github.com:acme/ledger.git", "acme/ledger", "https://github.com/acme/ledger"},
        {"ssh://git@gitlab.example.com:2222/group/sub/app", "sub/app",
         "https://gitlab.example.com/group/sub/app"},
        // A password in the remote must never reach a page address.
        {"https://me:s3cret@github.com/acme/ledger", "acme/ledger",
         "https://github.com/acme/ledger"},
        {"/srv/git/ledger.git", std::nullopt, std::nullopt},
        {"https://github.com/", std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(slugFromRemote(testCase.url), testCase.slug);
        EXPECT_EQ(webURLFromRemote(testCase.url), testCase.page);
    }
}

TEST(GitFacts, OriginFromConfigIgnoresOtherRemotes) {
    const char* config =
        "[remote \"upstream\"]\n\turl = https://github.com/other/thing\n"
        "[remote \"origin\"]\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
        "\turl = git@github.com:acme/ledger.git\n[branch \"main\"]\n\tremote = origin\n";
    EXPECT_EQ(originFromConfig(config),
              std::optional<std::string>("git@github.com:acme/ledger.git"));
    EXPECT_EQ(originFromConfig("[core]\n\tbare = false\n"), std::nullopt);
}

TEST(AgentLinks, EncodingIsTheOneTheAppAccepts) {
    EXPECT_EQ(encodeURIComponent("a b/é"), "a%20b%2F%C3%A9");
    EXPECT_EQ(encodeURIComponent("-_.!~*'()"), "-_.!~*'()");
    EXPECT_EQ(encodeURIComponent("a+b&c=d"), "a%2Bb%26c%3Dd");
}

TEST(AgentLinks, OnlyFoldersTheAppAcceptsGetALink) {
    EXPECT_EQ(claudeNewThreadLink("/home/me/my project", "Hi there"),
              std::optional<std::string>(
                  "claude://code/new?folder=%2Fhome%2Fme%2Fmy%20project&q=Hi%20there"));
    for (const char* folder : {"/", "relative/path", "/a//b", "/a/./b", "/a/../b", "/a/", "/a\nb"})
        EXPECT_EQ(claudeNewThreadLink(folder, "prompt"), std::nullopt) << folder;
    EXPECT_EQ(claudeNewThreadLink("/" + std::string(1024, 'a'), "prompt"), std::nullopt);
}

// The app's tests classify links built from the same table, so a link the
// engine offers is one the app opens, and the reverse.
TEST(AgentLinks, BuildsALinkForExactlyTheFoldersAndPromptsOfTheSharedTable) {
    const auto cases = testing::agentLinkCases(TESSARY_FIXTURES_DIR);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto link = claudeNewThreadLink(c.folder, c.prompt);
        EXPECT_EQ(link.has_value(), c.accepted) << c.name;
        EXPECT_EQ(isLinkFolder(c.folder) && isLinkPrompt(c.prompt), c.accepted) << c.name;
        if (link) {
            EXPECT_EQ(*link, "claude://code/new?folder=" + encodeURIComponent(c.folder) +
                                 "&q=" + encodeURIComponent(c.prompt))
                << c.name;
        }
    }
}

TEST(Titles, ShortLineCutsAtACharacterBoundary) {
    EXPECT_EQ(shortLine("short", 60), "short");
    EXPECT_EQ(shortLine("first line\nsecond", 60), "first line…");
    // "é" is two bytes; a cut after four bytes must not split the second one.
    EXPECT_EQ(shortLine("ééé", 3), "é…");
    EXPECT_EQ(trimmedText(" \t text \n"), "text");
}

TEST(RequestLines, OverlongLinesAreDroppedWholeAndTheRestIsRead) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string input = "one\n" + std::string(100, 'x') + "\ntwo\nlast";
    ASSERT_EQ(::write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(pipeEnds[1]);
    LineReader reader(pipeEnds[0], 10);
    std::vector<std::pair<std::string, bool>> lines;
    while (auto line = reader.next())
        lines.emplace_back(line->text, line->tooLong);
    ::close(pipeEnds[0]);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"one", false}, {"", true}, {"two", false}, {"last", false}};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace tessary::engine
