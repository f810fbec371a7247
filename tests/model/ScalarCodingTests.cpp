// How each JSON number, boolean and string is read into an Int, Double, Bool
// or String member, and how the numbers are written back.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "model/Codec.h"

namespace tessary::model {
namespace {

using Project = DesktopSnapshot::Project;

// A project whose `generals` member is the given JSON text.
Result<Project, DecodeError> projectWithGenerals(const std::string& generals) {
    // Only generals varies, and the other members are valid, so every failure points at generals;
    // the value is spliced in as raw text so that any JSON kind can be tried.
    const auto json = boost::json::parse(
        R"({"root": "/r", "name": "r", "current": true, "generals": )" + generals + "}");
    // The root name "project" prefixes error paths, which gives "project.generals".
    return decodeRecord<Project>(json, "project");
}

TEST(ScalarCoding, IntAcceptsIntegralNumbersInRange) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // A number with an integral value counts even when written with a fraction or an exponent,
    // such as 0.5e1, which is 5, and -0.0 reads as 0. Both ends of the int64 range are accepted,
    // including -9.223372036854775808e18, which is exactly -2^63.
    const struct {
        const char* json;
        std::int64_t value;
    } cases[] = {
        {"3", 3},
        {"-12", -12},
        {"3.0", 3},
        {"1e2", 100},
        {"-0.0", 0},
        {"0.5e1", 5},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"-9.223372036854775808e18", min},
        {"9007199254740993", 9007199254740993},  // 2^53 + 1 stays exact as an integer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto project = projectWithGenerals(c.json);
        ASSERT_TRUE(project.has_value()) << project.error().describe();
        EXPECT_EQ(project->generals, c.value);
    }
}

TEST(ScalarCoding, IntRejectsEverythingElse) {
    // Rejections split by problem. A fractional value or a non-number is "expected an integer". A
    // whole number past int64 is "out of range": for example 9223372036854775808, which is 2^63,
    // or 9.3e18, which is above 2^63 (about 9.22e18). The parser accepts 1e400, so the decoder
    // must reject it.
    const struct {
        const char* json;
        const char* problem;
    } cases[] = {
        {"2.5", "expected an integer"},
        {"-0.1", "expected an integer"},
        {"1e30", "integer out of range"},
        {"18446744073709551615", "integer out of range"},
        {"9223372036854775808", "integer out of range"},
        {"9.3e18", "integer out of range"},
        {"-9.3e18", "integer out of range"},
        {"1e400", "integer out of range"},
        {"\"3\"", "expected an integer"},
        {"true", "expected an integer"},
        {"null", "expected an integer"},
        {"[3]", "expected an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto project = projectWithGenerals(c.json);
        ASSERT_FALSE(project.has_value());
        // Path and problem are kept apart in the error, and the path joins the root and the member
        // name with a dot.
        EXPECT_EQ(project.error().path, "project.generals");
        EXPECT_EQ(project.error().problem, c.problem);
    }
}

// A page whose optional `bytes` member is the given JSON text.
Result<GeneralPage, DecodeError> pageWithBytes(const std::string& bytes) {
    // Only bytes varies; path is the one other member given, so the page decodes whenever bytes
    // does.
    return decodeRecord<GeneralPage>(
        boost::json::parse(R"({"path": "/p", "bytes": )" + bytes + "}"), "page");
}

TEST(ScalarCoding, DoubleTakesAnyFiniteNumber) {
    // Reading goes through a double, so integers past 2^53 round: 2^64 minus 1 becomes 2^64, and
    // 2^53 plus 1 becomes 2^53. 1e-400 underflows to 0, and the writer prints whole values with no
    // fraction and -0.0 as "0".
    const struct {
        const char* json;
        double value;
        const char* written;  // how encodeRecord writes it back
    } cases[] = {
        {"2048", 2048, "2048"},
        {"2.5", 2.5, "2.5"},
        {"0.1", 0.1, "0.1"},
        {"-0.0", 0, "0"},
        {"1e300", 1e300, "1e+300"},
        {"18446744073709551615", 18446744073709551616.0, "18446744073709551616"},
        {"9007199254740993", 9007199254740992.0, "9007199254740992"},
        {"1e-400", 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto page = pageWithBytes(c.json);
        ASSERT_TRUE(page.has_value()) << page.error().describe();
        EXPECT_EQ(page->bytes, c.value);
        // encodeRecord writes compact JSON with path before bytes, so each case compares one exact
        // string.
        EXPECT_EQ(encodeRecord(*page).value(),
                  std::string(R"({"path":"/p","bytes":)") + c.written + "}");
    }
}

// Overflow to 1e400 is rejected in either sign, unlike underflow; describe() joins path and
// problem as "page.bytes: problem".
TEST(ScalarCoding, DoubleRejectsOverflowAndOtherKinds) {
    const struct {
        const char* json;
        const char* problem;
    } cases[] = {
        {"1e400", "number out of range"},  {"-1e400", "number out of range"},
        {"\"2048\"", "expected a number"}, {"false", "expected a number"},
        {"{}", "expected a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto page = pageWithBytes(c.json);
        ASSERT_FALSE(page.has_value());
        EXPECT_EQ(page.error().describe(), std::string("page.bytes: ") + c.problem);
    }
}

TEST(ScalarCoding, BoolIsOnlyTrueOrFalse) {
    // A JSON null reads as an absent optional, while 1, 0 and the string "true" are refused rather
    // than coerced.
    const struct {
        const char* json;
        std::optional<bool> open;  // nothing: absent
        const char* problem;       // empty: decodes
    } cases[] = {
        {"true", true, ""},
        {"false", false, ""},
        {"null", std::nullopt, ""},
        {"1", std::nullopt, "expected true or false"},
        {"0", std::nullopt, "expected true or false"},
        {"\"true\"", std::nullopt, "expected true or false"},
        {"[]", std::nullopt, "expected true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // An empty root leaves the path as just the member name, so describe() starts with "open:
        // ".
        const auto project = decodeRecord<Project>(
            boost::json::parse(
                std::string(
                    R"({"root": "/r", "name": "r", "generals": 0, "current": false, "open": )") +
                c.json + "}"),
            "");
        if (*c.problem) {
            ASSERT_FALSE(project.has_value());
            EXPECT_EQ(project.error().describe(), std::string("open: ") + c.problem);
        } else {
            ASSERT_TRUE(project.has_value()) << project.error().describe();
            EXPECT_EQ(project->open, c.open);
        }
    }
}

TEST(ScalarCoding, StringsDecodeEscapesToUTF8) {
    const struct {
        const char* json;
        std::string value;
    } cases[] = {
        {R"("")", ""},
        {R"("caf\u00e9")", "caf\xC3\xA9"},
        {R"("\ud83d\ude80 launch")", "\xF0\x9F\x9A\x80 launch"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("line\nbreak\t\"quoted\" \\ \/")", "line\nbreak\t\"quoted\" \\ /"},
        {R"("1")", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto detail = decodeRecord<DesktopItem::Detail>(
            boost::json::parse(std::string(R"({"label": "l", "value": )") + c.json + "}"), "");
        ASSERT_TRUE(detail.has_value()) << detail.error().describe();
        EXPECT_EQ(detail->value, c.value);
    }
}

TEST(ScalarCoding, DecodeRecordNamesTheRootInPaths) {
    // label holds a number where a string is expected, so decoding fails at label in both cases
    // and only the root name changes the path.
    const auto json = boost::json::parse(R"({"id": "a", "label": 5, "kind": "k"})");
    const struct {
        const char* root;
        const char* path;
    } cases[] = {{"pendingAction", "pendingAction.label"}, {"", "label"}};
    for (const auto& c : cases) {
        const auto action = decodeRecord<DesktopAction>(json, c.root);
        ASSERT_FALSE(action.has_value());
        EXPECT_EQ(action.error().path, c.path);
    }
    // A non-object root fails with an empty path, so describe() gives the problem alone, with no
    // separator.
    const auto notObject = decodeRecord<DesktopAction>(boost::json::parse("[]"), "");
    ASSERT_FALSE(notObject.has_value());
    EXPECT_EQ(notObject.error().describe(), "expected an object");
}

}  // namespace
}  // namespace tessary::model
