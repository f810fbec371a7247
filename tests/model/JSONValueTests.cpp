// The free-form value: its kinds, member lookup, equality and how numbers are
// held and written.

#include <gtest/gtest.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <memory>
#include <optional>
#include <string>

#include "model/Codec.h"
#include "model/JSONValue.h"

namespace tessary::model {
namespace {

// Wraps a fresh parse; it is used on both sides of every comparison below.
JSONValue parsed(const char* json) {
    return JSONValue(boost::json::parse(json));
}

TEST(JSONValue, KindFollowsTheJSONKind) {
    using Kind = JSONValue::Kind;
    const struct {
        const char* json;
        Kind kind;
    } cases[] = {
        {"true", Kind::boolean}, {"false", Kind::boolean}, {"1", Kind::number},
        {"-2.5", Kind::number},  {"\"1\"", Kind::string},  {"\"true\"", Kind::string},
        {"[]", Kind::array},     {"{}", Kind::object},     {"null", Kind::null},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.json).kind(), c.kind) << c.json;
    // A default-constructed value is null, the same kind as a parsed null.
    EXPECT_EQ(JSONValue().kind(), Kind::null);
}

TEST(JSONValue, MemberLookupFindsOnlyObjectMembers) {
    const struct {
        const char* json;
        const char* key;
        std::optional<const char*> member;  // the member as JSON, or nothing
    } cases[] = {
        {R"({"doctrine": {"path": "/d"}})", "doctrine", R"({"path": "/d"})"},
        {R"({"doctrine": null})", "doctrine", "null"},
        {R"({"doctrine": 1})", "Doctrine", std::nullopt},
        {R"([{"doctrine": 1}])", "doctrine", std::nullopt},
        {R"("doctrine")", "doctrine", std::nullopt},
        {"null", "doctrine", std::nullopt},
        {"0", "0", std::nullopt},
        {R"(["a"])", "0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // member answers only for an object that holds that exact key. Lookup is case-sensitive,
        // does not reach into arrays and never reads "0" as an index. It does find a member whose
        // value is null, which is present rather than absent.
        const auto member = parsed(c.json).member(c.key);
        ASSERT_EQ(member.has_value(), c.member.has_value());
        if (c.member) {
            EXPECT_EQ(*member, parsed(*c.member));
        }
    }
}

TEST(JSONValue, EqualityComparesContent) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"1", "1.0", true},
        {"1", "1e0", true},
        {"0", "-0.0", true},
        {"1", "\"1\"", false},
        {"1", "true", false},
        {"null", "null", true},
        {"null", "false", false},
        {"[]", "{}", false},
        {R"({"a": 1, "b": [true, null]})", R"({"b": [true, null], "a": 1.0})", true},
        {R"({"a": 1})", R"({"a": 1, "b": 2})", false},
        {"[1, 2]", "[2, 1]", false},
        {"[1, 2]", "[1, 2, 3]", false},
        {R"("é")", R"("\u00e9")", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // Comparing both ways checks that equality is symmetric. Numbers are equal by value
        // whatever their spelling, and an escaped character equals its raw UTF-8 form.
        EXPECT_EQ(parsed(c.a) == parsed(c.b), c.equal);
        EXPECT_EQ(parsed(c.b) == parsed(c.a), c.equal);
    }
}

TEST(JSONValue, IntegersBeyondTwoTo53BecomeTheNearestDouble) {
    // A plain Boost parse keeps these as integers; as_double succeeding below shows that JSONValue
    // turned them into doubles.
    const auto value = parsed("[9007199254740993, -9007199254740993, 18446744073709551615]");
    const auto& numbers = value.json().as_array();
    // 2^53 + 1 has no exact double, so it rounds to 2^53, and 2^64 - 1 rounds up to 2^64.
    EXPECT_EQ(numbers[0].as_double(), 9007199254740992.0);
    EXPECT_EQ(numbers[1].as_double(), -9007199254740992.0);
    EXPECT_EQ(numbers[2].as_double(), 18446744073709551616.0);
    // Whole doubles are written with no fraction or exponent, so the rounded values appear as
    // plain integers.
    EXPECT_EQ(encodeJSON(value.json()).value(),
              "[9007199254740992,-9007199254740992,18446744073709551616]");
}

TEST(JSONValue, NullMembersAndElementsSurviveARoundTrip) {
    // Null inside a free-form value is a value of its own, unlike a null
    // optional member, which is absent.
    const DesktopPattern::Playbook playbook{
        "t", "/p", true, {}, std::nullopt, parsed(R"({"collapsed": null, "lanes": [null, {}]})")};
    const auto text = encodeRecord(playbook).value();
    // The empty carriedBy list is still written, the empty optional is left out, and both nulls in
    // boxes stay.
    EXPECT_EQ(
        text,
        R"({"text":"t","path":"/p","shipped":true,"carriedBy":[],"boxes":{"collapsed":null,"lanes":[null,{}]}})");
    EXPECT_EQ(decodeRecord<DesktopPattern::Playbook>(boost::json::parse(text), "").value(),
              playbook);
}

// A value built straight from a parse whose memory pool goes away with it
// owns its content: it holds nothing of the pool, at any depth. Under the
// sanitizers, reading it back also proves no byte of the pool is touched.
JSONValue builtFromAShortLivedPool(const std::string& json) {
    // The pool is freed when this function returns, after the value is built, so anything the
    // value still kept in it would dangle.
    auto pool = std::make_unique<boost::json::monotonic_resource>();
    const boost::json::value parsed = boost::json::parse(json, pool.get());
    return JSONValue(parsed);
}

bool usesTheDefaultPool(const boost::json::value& value) {
    // A default storage_ptr refers to the default memory resource, so any other resource pointer
    // means the node came from elsewhere.
    if (value.storage().get() != boost::json::storage_ptr().get())
        return false;
    if (const auto* array = value.if_array()) {
        for (const auto& element : *array)
            if (!usesTheDefaultPool(element))
                return false;
    } else if (const auto* object = value.if_object()) {
        // Object members are searched as well as array elements, since the deep cases keep their
        // long strings two levels down.
        for (const auto& member : *object)
            if (!usesTheDefaultPool(member.value()))
                return false;
    }
    return true;
}

TEST(JSONValue, OwnsItsContentOnceItsParseIsGone) {
    const std::string longText(200, 'x');
    const std::string cases[] = {
        "\"" + longText + "\"",
        "2.5",
        "true",
        "null",
        R"([")" + longText + R"(", {"a": [1, ")" + longText + R"("]}])",
        R"({"deep": {"er": [")" + longText + R"("]}})",
    };
    for (const auto& json : cases) {
        const JSONValue value = builtFromAShortLivedPool(json);
        EXPECT_TRUE(usesTheDefaultPool(value.json())) << json;
        EXPECT_EQ(value, JSONValue(boost::json::parse(json))) << json;
        const auto written = encodeJSON(value.json());
        ASSERT_TRUE(written) << json;
        EXPECT_EQ(boost::json::parse(*written), boost::json::parse(json)) << json;
    }
}

}  // namespace
}  // namespace tessary::model
