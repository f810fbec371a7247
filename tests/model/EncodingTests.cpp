// Writing records: compact text, the two key orders, string escaping, and the
// values that cannot be written as JSON.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cmath>
#include <limits>
#include <string>

#include "ReplyEditing.h"
#include "model/Codec.h"

namespace tessary::model {
namespace {

DesktopAction fullAction() {
    return {"a:1", "Answer", "answer", true, false, "daily", "token"};
}

// The same action is encoded under each order, so any difference between the two expected texts
// comes from key order alone.
TEST(Encoding, WritesCompactTextInEitherKeyOrder) {
    const struct {
        KeyOrder order;
        const char* text;
    } cases[] = {
        {KeyOrder::declared,
         R"({"id":"a:1","label":"Answer","kind":"answer","requiresText":true,"acceptsText":false,"cadence":"daily","connectorAction":"token"})"},
        {KeyOrder::sorted,
         R"({"acceptsText":false,"cadence":"daily","connectorAction":"token","id":"a:1","kind":"answer","label":"Answer","requiresText":true})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeRecord(fullAction(), c.order).value(), c.text);

    // The four optional members are left empty, and empty optionals are left out of the text
    // instead of being written as null.
    const DesktopAction bare{"a:2", "Refresh", "refresh", {}, {}, {}, {}};
    // With no order given the keys come out as id, label, kind, which is the declared order;
    // sorted order would have put kind before label.
    EXPECT_EQ(encodeRecord(bare).value(), R"({"id":"a:2","label":"Refresh","kind":"refresh"})");
}

// True when every object in `value`, at every depth, has its keys in
// strictly increasing byte order.
bool keysSortedEverywhere(const boost::json::value& value) {
    if (const auto* array = value.if_array()) {
        for (const auto& element : *array)
            if (!keysSortedEverywhere(element))
                return false;
    } else if (const auto* object = value.if_object()) {
        std::string_view previous;
        // The flag skips the comparison for the first member; without it, a first key that is
        // empty would be compared against the empty previous key and wrongly fail.
        bool first = true;
        for (const auto& member : *object) {
            // Negating less-than also rejects an equal key, so a key repeated within one object
            // counts as unsorted.
            if (!first && !(previous < member.key()))
                return false;
            previous = member.key();
            first = false;
            if (!keysSortedEverywhere(member.value()))
                return false;
        }
    }
    return true;
}

TEST(Encoding, SortedOrderReachesEveryLevel) {
    const auto reply = decodeResponseLine(testing::fixtureText("busy-workspace-reply.json"));
    ASSERT_TRUE(reply.has_value()) << reply.error().describe();
    const auto declared = boost::json::parse(encodeRecord(*reply, KeyOrder::declared).value());
    const auto sorted = boost::json::parse(encodeRecord(*reply, KeyOrder::sorted).value());
    EXPECT_FALSE(keysSortedEverywhere(declared));  // the fixture has unsorted free-form members
    EXPECT_TRUE(keysSortedEverywhere(sorted));
    EXPECT_EQ(declared, sorted);  // Boost compares objects regardless of member order
}

TEST(Encoding, EqualContentGivesEqualTextWhenSorted) {
    // Plants the given free-form text as the first agent's record in the small reply, then decodes
    // only that item with an empty path prefix.
    const auto itemWithRecord = [](const char* record) {
        auto json = testing::minimalReply();
        json = testing::edited(json, {{"snapshot/agents/0/record", record}});
        return decodeRecord<DesktopItem>(json.at("snapshot").at("agents").at(0), "").value();
    };
    const auto a = itemWithRecord(
        R"({"doctrine": {"path": "/d", "rev": 2}, "budget": [1, {"z": 0, "y": -0.0}]})");
    // b differs from a only in spelling: member order, 1 against 1.0, 2 against 2e0, and 0 against
    // -0.0. All of these decode to equal values.
    const auto b = itemWithRecord(
        R"({"budget": [1.0, {"y": 0, "z": 0}], "doctrine": {"rev": 2e0, "path": "/d"}})");
    EXPECT_EQ(a, b);
    // Sorted order removes the member-order difference, and numbers are written from their values,
    // so -0.0 and 0 both come out as "0".
    EXPECT_EQ(encodeRecord(a, KeyOrder::sorted).value(), encodeRecord(b, KeyOrder::sorted).value());
    // Declared order keeps each value's own member order, with doctrine first in a and budget
    // first in b, so the texts differ although the records are equal.
    EXPECT_NE(encodeRecord(a, KeyOrder::declared).value(),
              encodeRecord(b, KeyOrder::declared).value());
}

TEST(Encoding, EscapesWhatJSONRequires) {
    const struct {
        std::string value;
        const char* written;
    } cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\tmp", R"("C:\\tmp")"},
        {"a/b", R"("a/b")"},
        {"tab\there\nnext\rline", R"("tab\there\nnext\rline")"},
        {"\b\f", R"("\b\f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\x0b", R"("\u0001\u001f\u000b")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x9A\x80",
         "\"caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x9A\x80\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const DesktopItem::Detail detail{"l", c.value};
        const auto text = encodeRecord(detail);
        ASSERT_TRUE(text.has_value()) << text.error().describe();
        EXPECT_EQ(*text, std::string(R"({"label":"l","value":)") + c.written + "}");
        EXPECT_EQ(decodeRecord<DesktopItem::Detail>(boost::json::parse(*text), "").value(), detail);
    }
}

TEST(Encoding, OnlyWellFormedUTF8IsWritten) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"\xC2\x80", true},          {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},      {"\xED\x9F\xBF", true},
        {"\xEE\x80\x80", true},      {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},  {"\x80", false},
        {"\xC1\xBF", false},         {"\xC2", false},
        {"\xC2\x41", false},         {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false},     {"\xE1\x80", false},
        {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false}, {"\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        // Each sequence sits between 'a' and 'z', so a cut-off sequence is followed by an ordinary
        // byte rather than by the end of the string.
        const DesktopItem::Detail detail{"l", std::string("a") + c.bytes + "z"};
        EXPECT_EQ(encodeRecord(detail).has_value(), c.valid);
        EXPECT_EQ(recordToJSON(detail).has_value(), c.valid);
    }
}

// A snapshot with one agent item, for cases that plant one bad value in it.
DesktopSnapshot snapshotWithOneAgent() {
    const auto json = testing::minimalReply().at("snapshot");
    // Decoding the snapshot on its own with an empty prefix makes error paths start at its
    // members, so they read "agents[0]..." with no "snapshot." in front.
    return decodeRecord<DesktopSnapshot>(json, "").value();
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Encoding, ValuesThatCannotBeWrittenFailWithTheirPath) {
    const struct {
        const char* name;
        void (*plant)(DesktopSnapshot&);
        const char* error;
    } cases[] = {
        {"an infinite page size", [](DesktopSnapshot& s) { s.agents[0].page->bytes = inf; },
         "agents[0].page.bytes: not a finite number"},
        {"a page size that is not a number",
         [](DesktopSnapshot& s) { s.agents[0].page->bytes = nan; },
         "agents[0].page.bytes: not a finite number"},
        {"an infinite number inside a free-form member",
         [](DesktopSnapshot& s) {
             // -inf is element 1 of lanes, so the reported path is board.lanes[1]; free-form
             // members are checked at every depth, like record members.
             s.board = JSONValue(boost::json::value{{"lanes", {1, -inf}}});
         },
         "board.lanes[1]: not a finite number"},
        {"a title that is not UTF-8", [](DesktopSnapshot& s) { s.humans[0].title = "caf\xE9"; },
         "humans[0].title: not valid UTF-8"},
        {"a cut-off UTF-8 sequence at the end",
         [](DesktopSnapshot& s) {
             // The second note ends in the middle of a multi-byte sequence, so the failure names
             // notes[1] and not the first note.
             s.notes = {"ok", "\xE2\x82"};
         },
         "notes[1]: not valid UTF-8"},
        {"a free-form key that is not UTF-8",
         [](DesktopSnapshot& s) {
             // The key is joined to the path as it is, so the expected message holds the same raw
             // byte.
             s.reach = JSONValue(boost::json::value{{"\xFF", true}});
         },
         "reach.\xFF: not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshot = snapshotWithOneAgent();
        c.plant(snapshot);
        // Each planted value must fail under both orders and through both writers with the same
        // description.
        for (const auto order : {KeyOrder::declared, KeyOrder::sorted}) {
            const auto text = encodeRecord(snapshot, order);
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(text.error().describe(), c.error);
            const auto built = recordToJSON(snapshot, order);
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error().describe(), c.error);
        }
    }
}

TEST(Encoding, EnvironmentKeysThatAreNotUTF8Fail) {
    DesktopResult::Handoff handoff{
        "sh",
        {},
        "/",
        std::map<std::string, std::optional<std::string>>{{"OK", "1"}, {"BAD\xC0", std::nullopt}}};
    // Environment keys appear in the path after a dot, in the same form as free-form object keys.
    EXPECT_EQ(encodeRecord(handoff).error().describe(), "environment.BAD\xC0: not valid UTF-8");
    EXPECT_EQ(recordToJSON(handoff).error().describe(), "environment.BAD\xC0: not valid UTF-8");
}

TEST(Encoding, RecordToJSONMatchesTheTextInBothOrders) {
    for (const char* fixture : {"busy-workspace-reply.json", "all-projects-reply.json"}) {
        SCOPED_TRACE(fixture);
        const auto reply = decodeResponseLine(testing::fixtureText(fixture)).value();
        for (const auto order : {KeyOrder::declared, KeyOrder::sorted}) {
            // The built value already holds its objects in the order asked for. That is why
            // writing it with declared order, which keeps member order, also matches.
            const auto built = recordToJSON(reply, order);
            ASSERT_TRUE(built.has_value()) << built.error().describe();
            EXPECT_EQ(encodeJSON(*built, order).value(), encodeRecord(reply, order).value());
            EXPECT_EQ(encodeJSON(*built, KeyOrder::declared).value(),
                      encodeRecord(reply, order).value())
                << "recordToJSON builds its objects in the order asked for";
        }
    }
}

TEST(Encoding, EncodeJSONWritesEveryKind) {
    const struct {
        boost::json::value value;
        const char* declared;
        const char* sorted;
    } cases[] = {
        {nullptr, "null", "null"},
        {true, "true", "true"},
        {std::int64_t{-9007199254740993}, "-9007199254740993", "-9007199254740993"},
        {std::uint64_t{18446744073709551615u}, "18446744073709551615", "18446744073709551615"},
        {0.25, "0.25", "0.25"},
        {-0.0, "0", "0"},
        {"\"", R"("\"")", R"("\"")"},
        {boost::json::value{{"b", 1}, {"a", {{"d", 2}, {"c", nullptr}}}},
         R"({"b":1,"a":{"d":2,"c":null}})", R"({"a":{"c":null,"d":2},"b":1})"},
        {boost::json::array{}, "[]", "[]"},
        {boost::json::object{}, "{}", "{}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeJSON(c.value, KeyOrder::declared).value(), c.declared);
        EXPECT_EQ(encodeJSON(c.value, KeyOrder::sorted).value(), c.sorted);
    }
    // A path inside a bare array starts with the index, so NaN at index 1 gives "[1]".
    EXPECT_EQ(encodeJSON(boost::json::value{1.0, std::nan("")}).error().describe(),
              "[1]: not a finite number");
}

}  // namespace
}  // namespace tessary::model
