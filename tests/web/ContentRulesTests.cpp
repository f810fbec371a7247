#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <regex>

#include "web/ContentRules.h"

namespace tessary::web {
namespace {

TEST(ContentRules, TextIsTheCompactFiveRuleList) {
    const std::string& text = contentRulesText();
    EXPECT_EQ(text.size(), 587u);
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);

    struct Expected {
        const char* filter;
        const char* action;
    };
    const Expected expected[] = {
        {"^[a-zA-Z][a-zA-Z0-9+.-]*:", "block"},      {"^file:", "ignore-previous-rules"},
        {"^data:", "ignore-previous-rules"},         {"^blob:", "ignore-previous-rules"},
        {"^tessary-page:", "ignore-previous-rules"},
    };
    const auto rules = boost::json::parse(text).as_array();
    ASSERT_EQ(rules.size(), std::size(expected));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i].as_object();
        const auto& trigger = rule.at("trigger").as_object();
        EXPECT_EQ(trigger.at("url-filter").as_string(), expected[i].filter) << i;
        EXPECT_EQ(trigger.at("url-filter-is-case-sensitive").as_bool(), false) << i;
        EXPECT_EQ(rule.at("action").as_object().at("type").as_string(), expected[i].action) << i;
        // The identifier is a digest of the bytes, so member order is part of
        // the contract: "trigger" before "action", filter before case flag.
        EXPECT_EQ(rule.begin()->key(), "trigger") << i;
        EXPECT_EQ(trigger.begin()->key(), "url-filter") << i;
    }
}

TEST(ContentRules, IdentifierIsPrefixAndSixteenHexDigitsOfTheDigest) {
    const std::string& identifier = contentRulesIdentifier();
    EXPECT_TRUE(std::regex_match(identifier, std::regex("TessaryLocalResources-[0-9a-f]{16}")));
    // SHA-256 of the rules text, computed independently.
    EXPECT_EQ(identifier, "TessaryLocalResources-68493e108a892a9a");
    EXPECT_NE(contentRulesIdentifier(contentRulesText() + " "), identifier);
}

TEST(ContentRules, TheWebFolderListLetsFileLoadsOnlyUnderTheFolder) {
    // A folder whose address holds every character with a meaning in a
    // pattern that a file URL may carry.
    const std::string folder = "file:///opt/Tessary%20(1)+.$/Resources/Web/";
    const auto rules = boost::json::parse(webFolderRulesText(folder)).as_array();
    ASSERT_EQ(rules.size(), 2u);
    const auto& block = rules[0].as_object();
    EXPECT_EQ(block.at("trigger").at("url-filter").as_string(), "^file:");
    EXPECT_EQ(block.at("trigger").at("url-filter-is-case-sensitive").as_bool(), false);
    EXPECT_EQ(block.at("action").at("type").as_string(), "block");
    const auto& allow = rules[1].as_object();
    EXPECT_EQ(allow.at("trigger").at("url-filter-is-case-sensitive").as_bool(), true);
    EXPECT_EQ(allow.at("action").at("type").as_string(), "ignore-previous-rules");

    // The web engine reads filters as ECMAScript patterns.
    const std::regex allowed(std::string(allow.at("trigger").at("url-filter").as_string()));
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"file:///opt/Tessary%20(1)+.$/Resources/Web/index.html", true},
        {"file:///opt/Tessary%20(1)+.$/Resources/Web/fonts/a.ttf", true},
        {"file:///opt/Tessary%20(1)+.$/Resources/Web-other/a.gif", false},
        {"file:///opt/Tessary%20(1)+.$/Resources/web/index.html", false},
        {"file:///opt/Tessary%20(1)+.$/Resources/Fonts/a.ttf", false},
        {"file:///opt/Tessary%20(1)+x$/Resources/Web/index.html", false},
        {"file:///opt/Tessary%20(1)/Resources/Web/index.html", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::regex_search(c.url, allowed, std::regex_constants::match_continuous),
                  c.allowed)
            << c.url;

    const std::string identifier = webFolderRulesIdentifier(webFolderRulesText(folder));
    EXPECT_TRUE(std::regex_match(identifier, std::regex("TessaryWebFolder-[0-9a-f]{16}")));
    EXPECT_NE(webFolderRulesIdentifier(webFolderRulesText("file:///elsewhere/Web/")), identifier);
}

}  // namespace
}  // namespace tessary::web
