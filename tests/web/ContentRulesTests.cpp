#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <regex>

#include "web/ContentRules.h"

namespace tessary::web {
namespace {

// File addresses are not among the schemes let through: the page comes from
// the app's own scheme, whose handler checks each decoded path against the
// page's folder, and a file address would reach the whole disk.
TEST(ContentRules, TextIsTheCompactFiveRuleList) {
    const std::string& text = contentRulesText();
    EXPECT_EQ(text.size(), 594u);
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);

    struct Expected {
        const char* filter;
        const char* action;
    };
    const Expected expected[] = {
        {"^[a-zA-Z][a-zA-Z0-9+.-]*:", "block"},      {"^tessary-app:", "ignore-previous-rules"},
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
    EXPECT_EQ(identifier, "TessaryLocalResources-277291ed3d20203d");
    EXPECT_NE(contentRulesIdentifier(contentRulesText() + " "), identifier);
}

}  // namespace
}  // namespace tessary::web
