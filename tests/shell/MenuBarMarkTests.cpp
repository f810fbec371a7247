// The tray item's mark: its pixels against small fixture images, the sizes
// the number gives it, and one image per count up to 100.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/Fonts.h"
#include "shell/MenuBarController.h"
#include "shell/MenuBarMark.h"

namespace tessary::shell {
namespace {

const std::filesystem::path fixtures = TESSARY_FIXTURES_DIR;
// The medium face from the bundled resources; the first test asserts it exists, since a different
// face would move the digits against the fixtures.
const std::filesystem::path labelFont = bundledFace(TESSARY_RESOURCES_DIR, mediumFace);

// The largest difference between the pixmap and the PNG fixture, compared
// premultiplied (a fully transparent pixel has no colour); -1 when the sizes
// differ or the fixture does not load.
int largestDifference(const platform::TrayPixmap& pixmap, const std::filesystem::path& png) {
    // On a missing or unreadable file cairo returns a surface in an error state rather than null,
    // so the status check below gates every read and the destroy at the end still runs.
    cairo_surface_t* fixture = cairo_image_surface_create_from_png(png.c_str());
    int largest = -1;
    if (cairo_surface_status(fixture) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(fixture) == pixmap.width &&
        cairo_image_surface_get_height(fixture) == pixmap.height) {
        largest = 0;
        const unsigned char* data = cairo_image_surface_get_data(fixture);
        const int stride = cairo_image_surface_get_stride(fixture);
        for (int y = 0; y < pixmap.height; ++y) {
            for (int x = 0; x < pixmap.width; ++x) {
                // The fixture's pixel is read as one native-endian 32-bit word, so alpha sits in
                // bits 24 to 31 and blue in bits 0 to 7 whatever the byte order.
                const auto expected =
                    *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                // The pixmap holds four bytes per pixel in alpha, red, green, blue order, rows
                // packed with no padding, and its colour is not premultiplied.
                const auto* actual =
                    &pixmap.argb[(static_cast<std::size_t>(y) * pixmap.width + x) * 4];
                const unsigned alpha = actual[0];
                for (int channel = 0; channel < 4; ++channel) {
                    const unsigned straight = actual[channel];
                    // Premultiplies with rounding to match the fixture: red 200 at alpha 128 gives
                    // (25600 + 127) / 255 = 100.
                    const unsigned mine = channel == 0 ? alpha : (straight * alpha + 127) / 255;
                    // Channel 0 shifts by 24 for alpha, 1 by 16 for red, 2 by 8 for green and 3 by
                    // 0 for blue, matching the pixmap's byte order.
                    const unsigned theirs = (expected >> (24 - 8 * channel)) & 0xff;
                    largest = std::max(largest,
                                       std::abs(static_cast<int>(mine) - static_cast<int>(theirs)));
                }
            }
        }
    }
    cairo_surface_destroy(fixture);
    return largest;
}

// Only the 1x pixmap is compared; count 0 draws the mark alone and 100 the mark with its capped
// number.
TEST(MenuBarMark, DrawsTheFixtureImages) {
    ASSERT_TRUE(std::filesystem::exists(labelFont)) << labelFont;
    MenuBarMark mark(labelFont);
    struct Case {
        std::size_t count;
        const char* fixture;
    };
    const Case cases[] = {
        {0, "menu-bar-mark-plain.png"},
        {100, "menu-bar-mark-99-plus.png"},
    };
    for (const auto& c : cases) {
        const auto icon = mark.image(c.count);
        ASSERT_EQ(icon->pixmaps.size(), 2u);
        // Rendering may differ by a rounding step between library builds;
        // a moved or recoloured stroke differs by far more.
        EXPECT_LE(largestDifference(icon->pixmaps[0], fixtures / c.fixture), 2) << c.fixture;
    }
}

// Traced from the comment below: 10 is two characters, 14.4 points, rounded up to 15, plus 4 and
// 18 makes 37; 100 and 5000 both show the three characters of "99+", 21.6 up to 22, so 44; 0 shows
// no number and stays 18.
TEST(MenuBarMark, TheNumberSetsTheWidthAtBothScales) {
    MenuBarMark mark(labelFont);
    struct Case {
        std::size_t count;
        int width;  // at 1x: 18, or the number's advance rounded up + 4 + 18
    };
    // IBM Plex Mono advances 7.2 points per character at 12 points.
    const Case cases[] = {{0, 18}, {1, 30}, {9, 30}, {10, 37}, {99, 37}, {100, 44}, {5000, 44}};
    for (const auto& c : cases) {
        const auto icon = mark.image(c.count);
        ASSERT_EQ(icon->pixmaps.size(), 2u) << c.count;
        EXPECT_EQ(icon->pixmaps[0].width, c.width) << c.count;
        EXPECT_EQ(icon->pixmaps[0].height, 16) << c.count;
        EXPECT_EQ(icon->pixmaps[1].width, 2 * c.width) << c.count;
        EXPECT_EQ(icon->pixmaps[1].height, 32) << c.count;
        // Each buffer holds exactly four bytes per pixel, with no row padding.
        for (const auto& pixmap : icon->pixmaps)
            EXPECT_EQ(pixmap.argb.size(),
                      static_cast<std::size_t>(pixmap.width * pixmap.height * 4));
    }
}

// Every count of 100 or more is labelled "99+", so 150 yields the same image as 100, while 99 is
// labelled differently and does not.
TEST(MenuBarMark, CountsFromOneHundredShareOneImage) {
    MenuBarMark mark(labelFont);
    const auto hundred = mark.image(100);
    EXPECT_EQ(mark.image(150), hundred);
    EXPECT_EQ(mark.image(7), mark.image(7));
    EXPECT_NE(mark.image(99), hundred);
    EXPECT_EQ(MenuBarMark::label(0), std::nullopt);
    EXPECT_EQ(MenuBarMark::label(99), "99");
    EXPECT_EQ(MenuBarMark::label(150), "99+");
}

// A font file that does not exist must not blank the number: the image still widens past the
// 18-pixel mark and its 4-pixel gap.
TEST(MenuBarMark, WithoutTheBundledFontTheNumberStillShows) {
    MenuBarMark mark(fixtures / "no-such-font.ttf");
    const auto icon = mark.image(7);
    EXPECT_GT(icon->pixmaps[0].width, 18 + 4);
    // Some pixel right of the mark is drawn.
    const auto& pixmap = icon->pixmaps[0];
    bool drawn = false;
    // Scans from column 22, past the mark and gap, for a pixel whose alpha byte is over half
    // opaque.
    for (int y = 0; y < pixmap.height; ++y)
        for (int x = 22; x < pixmap.width; ++x)
            drawn =
                drawn || pixmap.argb[(static_cast<std::size_t>(y) * pixmap.width + x) * 4] > 128;
    EXPECT_TRUE(drawn);
}

// Unlike the tray image, these texts are not capped: 150 is written in full, and only a count of
// exactly 1 takes the singular "needs".
TEST(MenuBarTexts, LabelAndHeaderSayHowManyNeedYou) {
    struct Case {
        std::size_t count;
        const char* label;
        const char* header;
    };
    const Case cases[] = {
        {0, "Tessary", "Nothing needs you"},
        {1, "Tessary, 1 needs you", "1 needs you"},
        {4, "Tessary, 4 need you", "4 need you"},
        {150, "Tessary, 150 need you", "150 need you"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuBarLabel(c.count), c.label);
        EXPECT_EQ(menuBarHeader(c.count), c.header);
    }
}

std::string repeated(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t index = 0; index < times; ++index)
        text += unit;
    return text;
}

// Entries are cut to 100 user-perceived characters including the ellipsis: 99 families plus it
// make 100; after the 8-character "[alpha] " prefix the title keeps 100 - 8 - 1 = 91; a long
// project is cut to 29 characters and an ellipsis inside its brackets.
TEST(MenuBarTexts, WaitingEntriesAreCutAtWholeCharacters) {
    // The ellipsis is one character and counts as one towards the limit.
    const std::string ellipsis = "\u2026";
    // One character each: a family joined by zero-width joiners, and a
    // letter with a combining accent.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string accented = "e\u0301";
    struct Case {
        const char* name;
        EntryNaming naming;
        std::string title;
        std::string project;
        std::string entry;
    };
    const Case cases[] = {
        {"short", EntryNaming::titleOnly, "Review", "alpha", "Review"},
        {"short with its project", EntryNaming::withProject, "Review", "alpha", "[alpha] Review"},
        {"exactly the limit", EntryNaming::titleOnly, repeated("x", 100), "alpha",
         repeated("x", 100)},
        {"a huge title", EntryNaming::titleOnly, repeated(family, 1 << 16), "alpha",
         repeated(family, 99) + ellipsis},
        {"a huge title with its project", EntryNaming::withProject, repeated(accented, 3 << 20),
         "alpha", "[alpha] " + repeated(accented, 100 - 8 - 1) + ellipsis},
        {"a huge project", EntryNaming::withProject, "Review", repeated(family, 1 << 16),
         "[" + repeated(family, 29) + ellipsis + "] Review"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trayEntryText({"id", c.title, "/work/alpha", c.project}, c.naming), c.entry)
            << c.name;
}

}  // namespace
}  // namespace tessary::shell
