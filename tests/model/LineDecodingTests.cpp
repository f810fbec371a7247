// Whole reply lines that are not JSON, are awkward JSON, or are very large:
// every one gives a decided result and none crashes.

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <string_view>

#include "ReplyEditing.h"
#include "model/Codec.h"

namespace tessary::model {
namespace {

using testing::minimalReply;

std::string minimalLine() {
    // Boost writes compact text, so the snapshot key appears as "snapshot":{ with no spaces, which
    // is the form lineWithBoard searches for.
    return boost::json::serialize(minimalReply());
}

// The small reply with its snapshot's `board` set to the given JSON text,
// spliced in as text so that the text reaches the decoder unchanged.
std::string lineWithBoard(const std::string& board) {
    std::string line = minimalLine();
    const std::string snapshotKey = R"("snapshot":{)";
    // The board goes in right after the snapshot's opening brace, so it becomes the first member,
    // and the added comma joins it to the members that follow.
    line.insert(line.find(snapshotKey) + snapshotKey.size(), R"("board":)" + board + ",");
    return line;
}

TEST(LineDecoding, TextThatIsNotJSONFailsAsTheLine) {
    const struct {
        const char* name;
        std::string line;
        const char* problem;
    } cases[] = {
        {"empty", "", "the JSON value is incomplete at byte 0"},
        {"cut short", R"({"id":"r","ok":tr)", "the JSON value is incomplete at byte 17"},
        {"trailing comma", R"({"id":"r","ok":true,})",
         "not valid JSON (or not valid UTF-8) at byte 20"},
        {"two values", R"({"id":"r","ok":true} {"id":"s"})",
         "more text after the JSON value at byte 21"},
        {"a raw line feed inside a string", "{\"id\":\"r\n\",\"ok\":true}",
         "not valid JSON (or not valid UTF-8) at byte 8"},
        {"a NUL byte outside strings", std::string("{\"id\":\"r\",\0\"ok\":true}", 21),
         "not valid JSON (or not valid UTF-8) at byte 10"},
        {"a byte that is never UTF-8", "{\"id\":\"r\xFF\",\"ok\":true}",
         "not valid JSON (or not valid UTF-8) at byte 8"},
        {"an overlong slash", "{\"id\":\"\xC0\xAF\",\"ok\":true}",
         "not valid JSON (or not valid UTF-8) at byte 7"},
        {"an encoded surrogate", "{\"id\":\"\xED\xA0\x80\",\"ok\":true}",
         "not valid JSON (or not valid UTF-8) at byte 7"},
        {"a lone leading surrogate escape", R"({"id":"\ud800","ok":true})",
         "not valid JSON (or not valid UTF-8) at byte 13"},
        {"a lone trailing surrogate escape", R"({"id":"\udc00","ok":true})",
         "a \\u escape is a lone UTF-16 surrogate at byte 8"},
        {"single quotes", "{'id':'r','ok':true}", "not valid JSON (or not valid UTF-8) at byte 1"},
        {"a comment", R"({"id":"r",/* c */"ok":true})",
         "not valid JSON (or not valid UTF-8) at byte 10"},
    };
    // Every text-level failure reports the path "line" and a byte offset. In "cut short" the text
    // is 17 bytes long, so offset 17 is its end. In "trailing comma", byte 20 is the closing brace
    // right after the comma.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = decodeResponseLine(c.line);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().path, "line");
        EXPECT_EQ(reply.error().problem, c.problem);
    }
}

TEST(LineDecoding, JSONThatIsNotAReplyObject) {
    const struct {
        const char* line;
        const char* description;
    } cases[] = {
        {"[]", "expected an object"},
        {"null", "expected an object"},
        {R"("reply")", "expected an object"},
        {"{}", "id: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // JSON that is not an object fails with no path. An empty object gets past that check and
        // fails on its first required member, id.
        const auto reply = decodeResponseLine(c.line);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().describe(), c.description);
    }
}

TEST(LineDecoding, ReadsOnlyTheGivenBytes) {
    // The bridge hands over a slice of its buffer; what follows the slice is
    // the next line and must not be read.
    const std::string buffer = minimalLine() + "\n{\"id\":";
    // The view stops before the newline, so the partial object after it must not affect the
    // result.
    const auto reply = decodeResponseLine(std::string_view(buffer).substr(0, buffer.find('\n')));
    ASSERT_TRUE(reply.has_value()) << reply.error().describe();
    EXPECT_EQ(reply->id, "r-1");
}

TEST(LineDecoding, SurroundingWhitespaceAndCarriageReturnAreAccepted) {
    const auto reply = decodeResponseLine(" \t" + minimalLine() + "\r");
    ASSERT_TRUE(reply.has_value()) << reply.error().describe();
}

// The small reply puts `board` three levels deep (reply, snapshot, board's
// own array), so a board of n nested arrays nests n + 2 levels in all.
std::string nestedArrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Free-form members may nest far deeper than real data does; the limit only
// guards the stack. A hundred levels is past where an earlier limit cut off.
TEST(LineDecoding, NestingUpToTheLimitDecodes) {
    // With the two outer levels, maxNestingDepth - 2 board arrays come to exactly maxNestingDepth,
    // the deepest that is allowed.
    for (const std::size_t depth : {std::size_t(100), maxNestingDepth - 2}) {
        SCOPED_TRACE(depth);
        const auto reply = decodeResponseLine(lineWithBoard(nestedArrays(depth)));
        ASSERT_TRUE(reply.has_value()) << reply.error().describe();
        // The free-form value keeps all its levels.
        const boost::json::value* inner = &reply->snapshot->board->json();
        std::size_t levels = 0;
        // Descends through first elements until it reaches the innermost empty array, which is not
        // counted. With depth 3, [[[]]] gives two descents, and 2 + 1 = 3.
        while (inner->is_array() && !inner->as_array().empty()) {
            inner = &inner->as_array()[0];
            ++levels;
        }
        EXPECT_EQ(levels + 1, depth);
        // Writing back in sorted order and decoding again shows that the writer also handles the
        // full depth.
        const auto written = encodeRecord(*reply, KeyOrder::sorted);
        ASSERT_TRUE(written.has_value());
        const auto again = decodeResponseLine(*written);
        ASSERT_TRUE(again.has_value()) << again.error().describe();
        EXPECT_TRUE(*again == *reply);
    }
}

TEST(LineDecoding, NestingPastTheLimitFailsCleanly) {
    // maxNestingDepth nested objects, plus the two levels around board, go past the limit.
    const std::string deepObjects = [] {
        std::string text;
        for (std::size_t i = 0; i < maxNestingDepth; ++i)
            text += R"({"a":)";
        text += "1";
        text += std::string(maxNestingDepth, '}');
        return text;
    }();
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"one level too deep in a free-form member",
         lineWithBoard(nestedArrays(maxNestingDepth - 1))},
        {"nested objects in a free-form member", lineWithBoard(deepObjects)},
        {"a million open brackets", std::string(1'000'000, '[')},
        {"a million nested arrays in a record member",
         R"({"id":"r","ok":true,"snapshot":)" + nestedArrays(1'000'000) + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = decodeResponseLine(c.line);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().path, "line");
        const std::string expected =
            "nested deeper than " + std::to_string(maxNestingDepth) + " arrays and objects at byte";
        // rfind from position 0 tests that the problem starts with the expected text; the byte
        // offset that follows it differs from case to case.
        EXPECT_EQ(reply.error().problem.rfind(expected, 0), 0u) << reply.error().problem;
    }
}

TEST(LineDecoding, DuplicateKeysKeepTheLastValue) {
    const struct {
        const char* name;
        std::string line;
        const char* error;  // empty: decodes
        const char* id;
    } cases[] = {
        {"a record member given twice", R"({"id":"first","ok":false,"id":"second","ok":true})", "",
         "second"},
        {"the last value has the wrong type", R"({"id":"r","ok":true,"ok":"yes"})",
         "ok: expected true or false", ""},
        {"the first value has the wrong type", R"({"id":"r","ok":"yes","ok":true})", "", "r"},
    };
    // When a key repeats, only its last value is checked and kept. A wrong type in an earlier
    // value is discarded, while a wrong type in the last value fails the line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = decodeResponseLine(c.line);
        // An empty error string marks a line that should decode; testing its first byte tells the
        // two kinds of case apart.
        if (*c.error) {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().describe(), c.error);
            continue;
        }
        ASSERT_TRUE(reply.has_value()) << reply.error().describe();
        EXPECT_TRUE(reply->ok);
        EXPECT_EQ(reply->id, c.id);
    }

    const auto board =
        decodeResponseLine(lineWithBoard(R"({"lane": "todo", "wip": 1, "lane": "done"})"));
    ASSERT_TRUE(board.has_value()) << board.error().describe();
    // The free-form object keeps one member per key, holding the last value given.
    EXPECT_EQ(encodeJSON(board->snapshot->board->json()).value(), R"({"lane":"done","wip":1})");
}

TEST(LineDecoding, NumbersTooLargeForADoubleFailInFreeFormMembers) {
    // 1e400 is beyond the double range and fails with a path into the free-form member. The
    // 30-digit integer below is within range and is kept as the nearest double.
    const auto reply = decodeResponseLine(lineWithBoard(R"({"cards": [1, 2, 1e400]})"));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().describe(), "snapshot.board.cards[2]: number out of range");

    const auto huge = decodeResponseLine(lineWithBoard("123456789012345678901234567890"));
    ASSERT_TRUE(huge.has_value()) << huge.error().describe();
    EXPECT_EQ(huge->snapshot->board->json().as_double(), 1.2345678901234568e29);
}

TEST(LineDecoding, LinesOfSixteenMegabytesDecode) {
    // Two to the 24th, minus one, bytes.
    constexpr std::size_t bridgeLimit = 16'777'215;
    // One note holding nearly all of it, and many small ones: both the long
    // string and the long list have to work.
    std::string oneNote = minimalLine();
    const std::string notesKey = R"("notes":[)";
    const std::size_t at = oneNote.find(notesKey) + notesKey.size();
    // The inserted note adds fill + 3 bytes (the note, its two quotes and the comma), so the line
    // reaches exactly bridgeLimit.
    const std::size_t fill = bridgeLimit - oneNote.size() - 3;
    oneNote.insert(at, "\"" + std::string(fill, 'x') + "\",");
    ASSERT_EQ(oneNote.size(), bridgeLimit);

    std::string manyNotes = minimalLine();
    std::string list;
    const std::string note = "\"" + std::string(120, 'n') + "\",";
    // The loop stops before the list would reach fill bytes, so this line stays no longer than
    // oneNote.
    while (list.size() + note.size() < fill)
        list += note;
    manyNotes.insert(manyNotes.find(notesKey) + notesKey.size(), list);
    ASSERT_LE(manyNotes.size(), bridgeLimit);

    const struct {
        const char* name;
        const std::string& line;
        std::size_t notes;
        std::size_t firstNoteSize;
    } cases[] = {
        {"one long note", oneNote, 2, fill},
        {"many notes", manyNotes, list.size() / note.size() + 1, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = decodeResponseLine(c.line);
        ASSERT_TRUE(reply.has_value()) << reply.error().describe();
        ASSERT_EQ(reply->snapshot->notes.size(), c.notes);
        EXPECT_EQ(reply->snapshot->notes.front().size(), c.firstNoteSize);
        // Encoding with no order given and decoding again must give back equal records even at
        // this size.
        const auto text = encodeRecord(*reply);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(decodeResponseLine(*text).value(), *reply);
    }
}

}  // namespace
}  // namespace tessary::model
