/*
 * Checks that a StateDocument built by StateDocument::around, from a whole JSON text and a
 * SnapshotPart holding a shared snapshot text and its byte offset, reads exactly as the whole
 * text. It also checks that the document falls back to the plain text when the part does not match
 * there, and that it compares equal to any document or string with the same bytes. The helper
 * below wraps a text in the shared const string that a SnapshotPart holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "web/StateDocument.h"

namespace tessary::web {
namespace {

// Moves the text into a new shared const string. EqualityIsOfTheBytes gives one such pointer to
// two documents and a separate equal copy to a third, showing that sharing the pointer is not what
// makes them equal.
std::shared_ptr<const std::string> shared(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// A document held as parts reads exactly as its whole text, byte by byte and
// in any stretch, wherever the snapshot lies in it.
TEST(StateDocument, PartsReadAsTheWholeText) {
    struct Case {
        std::string whole;
        std::string snapshot;
    };
    // Offsets are counted in bytes: é takes two bytes and € takes three, so counting characters
    // would place the snapshot wrongly. The cases put the snapshot in the middle of the text, as
    // the only member, and as the last member before the closing brace.
    const Case cases[] = {
        {R"({"a":1,"snapshot":{"x":"é"},"z":2})", R"({"x":"é"})"},
        {R"({"snapshot":[1,2]})", "[1,2]"},
        {R"({"n":1,"snapshot":"€"})", R"("€")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        const auto at = c.whole.find(c.snapshot);
        const auto document = StateDocument::around(c.whole, SnapshotPart{shared(c.snapshot), at});
        ASSERT_TRUE(document.snapshot());
        EXPECT_EQ(document.snapshot()->at, at);
        EXPECT_EQ(document.size(), c.whole.size());
        EXPECT_EQ(document.whole(), c.whole);
        for (std::size_t from = 0; from <= c.whole.size(); ++from) {
            if (from < c.whole.size()) {
                EXPECT_EQ(document.at(from), c.whole[from]) << from;
            }
            for (std::size_t to = from; to <= c.whole.size(); ++to)
                ASSERT_EQ(document.slice(from, to), c.whole.substr(from, to - from))
                    << from << ".." << to;
        }
        std::string nulled = c.whole;
        // The snapshot bytes give way to the literal null, so the second case expects
        // {"snapshot":null}.
        nulled.replace(at, c.snapshot.size(), "null");
        EXPECT_EQ(document.withNullSnapshot(), nulled);
    }
}

TEST(StateDocument, APartTheTextDoesNotHoldWhereItSaysLeavesTheTextWhole) {
    // The snapshot value {"x":1} sits at byte 12 of this 20-byte text. The parts below carry other
    // bytes at byte 12, the right bytes one byte late, and an offset past the end.
    const std::string whole = R"({"snapshot":{"x":1}})";
    for (const auto& part :
         {SnapshotPart{shared(R"({"x":2})"), 12}, SnapshotPart{shared(R"({"x":1})"), 13},
          SnapshotPart{shared(R"({"x":1})"), 400}}) {
        const auto document = StateDocument::around(whole, part);
        EXPECT_FALSE(document.snapshot()) << part.at;
        EXPECT_EQ(document.whole(), whole);
        EXPECT_EQ(document.withNullSnapshot(), whole);
    }
}

// Two documents are equal when their bytes are, however each is held: the
// delivery record relies on it to leave out a document the page already has.
TEST(StateDocument, EqualityIsOfTheBytes) {
    const std::string whole = R"({"a":1,"snapshot":{"x":1},"z":2})";
    const auto at = whole.find(R"({"x")");
    const auto text = shared(R"({"x":1})");
    const auto parts = StateDocument::around(whole, SnapshotPart{text, at});
    struct Case {
        const char* name;
        StateDocument other;
        bool equal;
    };
    const Case cases[] = {
        {"the same parts", StateDocument::around(whole, SnapshotPart{text, at}), true},
        {"the whole text", StateDocument(whole), true},
        {"an equal snapshot text of its own",
         StateDocument::around(whole, SnapshotPart{shared(R"({"x":1})"), at}), true},
        {"another snapshot of the same size",
         StateDocument::around(R"({"a":1,"snapshot":{"x":2},"z":2})",
                               SnapshotPart{shared(R"({"x":2})"), at}),
         false},
        {"the same snapshot, another rest",
         StateDocument::around(R"({"a":3,"snapshot":{"x":1},"z":2})", SnapshotPart{text, at}),
         false},
        {"one byte more", StateDocument(whole + " "), false},
        {"one byte less", StateDocument(whole.substr(1)), false},
    };
    // Each pair is compared both ways and against the plain text, so equality must not depend on
    // the side of the comparison or on how either document is held.
    for (const auto& c : cases) {
        EXPECT_EQ(parts == c.other, c.equal) << c.name;
        EXPECT_EQ(c.other == parts, c.equal) << c.name;
        EXPECT_EQ(c.other == whole, c.equal) << c.name;
    }
}

}  // namespace
}  // namespace tessary::web
