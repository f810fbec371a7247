/*
 * Feeds LineFramer chunks the way they arrive from a pipe and checks the lines it hands out and
 * the bytes it still holds. Lines end only at '\n': empty lines are skipped, a '\r' before the
 * feed stays in the line, and an unfinished tail waits for later chunks. size counts every byte
 * not yet taken, finished lines and their feeds included, which is what the bridge's limit check
 * relies on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/LineFramer.h"

using tessary::bridge::LineFramer;

TEST(LineFramer, SplitsChunksIntoLinesWhereverTheFeedsFall) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::size_t left;  // bytes held after the last chunk
    };
    // In "unfinished tail held", "bc" and "de" join into the 4 bytes left after "a" is taken.
    const std::vector<Case> cases = {
        {"one line", {"abc\n"}, {"abc"}, 0},
        {"split line", {"ab", "c", "d\n"}, {"abcd"}, 0},
        {"several in one chunk", {"a\nbb\nccc\n"}, {"a", "bb", "ccc"}, 0},
        {"empty lines skipped", {"\n\na\n\n", "\nb\n"}, {"a", "b"}, 0},
        {"feed at chunk start", {"a", "\nb", "\n"}, {"a", "b"}, 0},
        {"unfinished tail held", {"a\nbc", "de"}, {"a"}, 4},
        {"nothing but a partial line", {"xyz"}, {}, 3},
        {"carriage return kept", {"a\r\n"}, {"a\r"}, 0},
        {"empty chunk", {"", "a\n", ""}, {"a"}, 0},
    };
    for (const auto& c : cases) {
        LineFramer framer;
        std::vector<std::string> lines;
        for (const auto& chunk : c.chunks) {
            framer.append(chunk);
            // Draining after every append mirrors the bridge, so lines must come out whether a
            // feed lands at a chunk's start, middle or end.
            while (auto line = framer.nextLine()) {
                lines.push_back(*line);
            }
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(framer.size(), c.left) << c.name;
    }
}

TEST(LineFramer, SizeCountsCompleteLinesUntilTheyAreTaken) {
    // The bridge checks its limit after appending and before taking lines.
    LineFramer framer;
    framer.append("12345\n678");
    // 9 is all of "12345\n678"; taking "12345" also drops its feed, leaving the 3 bytes "678", and
    // appending "9\n" makes 5.
    EXPECT_EQ(framer.size(), 9u);
    EXPECT_EQ(framer.nextLine(), "12345");
    EXPECT_EQ(framer.size(), 3u);
    framer.append("9\n");
    EXPECT_EQ(framer.size(), 5u);
    EXPECT_EQ(framer.nextLine(), "6789");
    EXPECT_EQ(framer.nextLine(), std::nullopt);
    framer.append("tail");
    // clear drops the held "tail", so the next feed ends an empty line, which is skipped rather
    // than returned.
    framer.clear();
    EXPECT_EQ(framer.size(), 0u);
    framer.append("\n");
    EXPECT_EQ(framer.nextLine(), std::nullopt);
}

TEST(LineFramer, ALongLineInManySmallChunksComesOutWhole) {
    LineFramer framer;
    std::string expected;
    // 20,000 chunks of 50 bytes build a 1,000,000-byte line that must not come out before its
    // feed.
    for (int i = 0; i < 20'000; ++i) {
        const std::string chunk(50, char('a' + i % 26));
        expected += chunk;
        framer.append(chunk);
        ASSERT_EQ(framer.nextLine(), std::nullopt);
    }
    framer.append("\nrest");
    EXPECT_EQ(framer.nextLine(), expected);
    // Only the 4 bytes of "rest" remain held after the long line is taken.
    EXPECT_EQ(framer.size(), 4u);
    // What followed the long line begins the next one, and a long line that
    // starts after a short one in the same chunk comes out whole too.
    framer.append("!\nshort\n" + expected + "\nlast\n");
    EXPECT_EQ(framer.nextLine(), "rest!");
    EXPECT_EQ(framer.nextLine(), "short");
    EXPECT_EQ(framer.nextLine(), expected);
    EXPECT_EQ(framer.nextLine(), "last");
    EXPECT_EQ(framer.nextLine(), std::nullopt);
    EXPECT_EQ(framer.size(), 0u);
}
