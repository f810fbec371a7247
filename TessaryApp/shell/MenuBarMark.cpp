#include "shell/MenuBarMark.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace tessary::shell {

namespace {

constexpr double labelSize = 12;
constexpr double labelLeft = 22;
constexpr double labelGap = 4;
constexpr double strokeWidth = 1.6;
// The dark edge reaches this far beyond every stroke and glyph.
constexpr double edgeWidth = 1.0;
constexpr double edgeAlpha = 0.85;
constexpr int scales[] = {1, 2};

struct Point {
    double x, y;
};

// The left bracket, the right bracket and the centre bar, each an open path.
constexpr Point leftBracket[] = {{5.5, 2}, {2, 2}, {2, 14}, {5.5, 14}};
constexpr Point rightBracket[] = {{12.5, 2}, {16, 2}, {16, 14}, {12.5, 14}};
constexpr Point centreBar[] = {{9, 5}, {9, 11}};

template <std::size_t N>
void addPiece(cairo_t* cr, const Point (&points)[N]) {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t index = 1; index < N; ++index)
        cairo_line_to(cr, points[index].x, points[index].y);
}

void addMark(cairo_t* cr) {
    cairo_new_path(cr);
    addPiece(cr, leftBracket);
    addPiece(cr, rightBracket);
    addPiece(cr, centreBar);
}

// Cairo keeps premultiplied pixels in native byte order; trays want them
// straight, alpha first, in network byte order.
platform::TrayPixmap pixmapOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    platform::TrayPixmap pixmap{width, height, {}};
    pixmap.argb.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const unsigned alpha = pixel >> 24;
            auto straight = [alpha](unsigned premultiplied) -> std::uint8_t {
                if (alpha == 0)
                    return 0;
                return static_cast<std::uint8_t>(
                    std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
            };
            pixmap.argb.push_back(static_cast<std::uint8_t>(alpha));
            pixmap.argb.push_back(straight((pixel >> 16) & 0xff));
            pixmap.argb.push_back(straight((pixel >> 8) & 0xff));
            pixmap.argb.push_back(straight(pixel & 0xff));
        }
    }
    return pixmap;
}

}  // namespace

// The number's face: the font file through FreeType when it loads, else the
// desktop's monospaced face by name. Hinting is off so that the 2x icon is the
// 1x one drawn twice as large, and the width is the same at both sizes.
struct MenuBarMark::Font {
    cairo_font_face_t* cairoFace = nullptr;
    cairo_font_options_t* options = cairo_font_options_create();

    explicit Font(const std::optional<std::filesystem::path>& file) {
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        FT_Library library = freeType();
        FT_Face face = nullptr;
        if (file && library && FT_New_Face(library, file->c_str(), 0, &face) == 0) {
            cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
            // Cairo may keep the face in its caches after this object is
            // gone; the FreeType face goes when cairo lets go of it.
            static cairo_user_data_key_t faceKey;
            if (cairo_font_face_set_user_data(cairoFace, &faceKey, face, doneFace) !=
                CAIRO_STATUS_SUCCESS) {
                cairo_font_face_destroy(cairoFace);
                cairoFace = nullptr;
                FT_Done_Face(face);
            }
        }
        if (!cairoFace)
            cairoFace = cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL,
                                                   CAIRO_FONT_WEIGHT_NORMAL);
    }
    ~Font() {
        cairo_font_face_destroy(cairoFace);
        cairo_font_options_destroy(options);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // One FreeType library for the process: faces that cairo still caches
    // need it until the very end.
    static FT_Library freeType() {
        static FT_Library library = [] {
            FT_Library made = nullptr;
            return FT_Init_FreeType(&made) == 0 ? made : nullptr;
        }();
        return library;
    }
    static void doneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

    void use(cairo_t* cr) const {
        cairo_set_font_face(cr, cairoFace);
        cairo_set_font_size(cr, labelSize);
        cairo_set_font_options(cr, options);
    }
};

MenuBarMark::MenuBarMark(std::optional<std::filesystem::path> labelFont)
    : font_(std::make_unique<Font>(labelFont)) {}

MenuBarMark::~MenuBarMark() {
    // The icons hold no reference to the font; they can be dropped first.
    for (auto& icon : cache_)
        icon.reset();
}

std::optional<std::string> MenuBarMark::label(std::size_t count) {
    if (count == 0)
        return std::nullopt;
    return count < 100 ? std::to_string(count) : std::string("99+");
}

std::shared_ptr<const platform::TrayIcon> MenuBarMark::image(std::size_t count) {
    const std::size_t key = std::min(count, largestKey);
    auto& cached = cache_[key];
    if (!cached)
        cached = draw(key);
    return cached;
}

std::shared_ptr<const platform::TrayIcon> MenuBarMark::draw(std::size_t key) const {
    const auto text = label(key);
    double width = plainWidth;
    if (text) {
        // Measured on a scratch surface, at the 1x size.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        font_->use(cr);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text->c_str(), &extents);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        width = std::ceil(extents.x_advance) + labelGap + plainWidth;
    }

    auto icon = std::make_shared<platform::TrayIcon>();
    for (const int scale : scales) {
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(width) * scale, height * scale);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

        // The dark edge first, the light strokes over it.
        addMark(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, edgeAlpha);
        cairo_set_line_width(cr, strokeWidth + 2 * edgeWidth);
        cairo_stroke(cr);
        addMark(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, strokeWidth);
        cairo_stroke(cr);

        if (text) {
            font_->use(cr);
            cairo_font_extents_t font;
            cairo_font_extents(cr, &font);
            cairo_new_path(cr);
            cairo_move_to(cr, labelLeft, font.ascent);
            cairo_text_path(cr, text->c_str());
            cairo_set_source_rgba(cr, 0, 0, 0, edgeAlpha);
            cairo_set_line_width(cr, 2 * edgeWidth);
            cairo_stroke_preserve(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        icon->pixmaps.push_back(pixmapOf(surface));
        cairo_surface_destroy(surface);
    }
    return icon;
}

}  // namespace tessary::shell
