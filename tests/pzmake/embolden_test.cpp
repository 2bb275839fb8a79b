// Bold forms: edges move out of the strokes evenly, counters and the gaps
// between strokes keep EMBOLDEN_KEEP open; the files' glyphs, as the driver
// renders them, carry more ink than the regular ones and close no counter
// that FreeType's own emboldening keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bitmap_compare.h"
#include "driver_render.h"
#include "gb_map.h"
#include "glyph_bitmap.h"
#include "outline_inset.h"
#include "pz_build.h"
#include "source_font.h"
#include "test_support.h"
#include "type1/pfb_read.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

outline_contour box(double x0, double y0, double x1, double y1, bool clockwise) {
    std::vector<grid_point> p = clockwise ? std::vector<grid_point>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}
                                          : std::vector<grid_point>{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    outline_contour c{p[0], {}};
    for (size_t i = 1; i < p.size(); i++) c.segments.push_back({false, {}, {}, p[i]});
    return c;
}

struct box_bounds {
    double x0, y0, x1, y1;
};

box_bounds bounds(const outline_contour& c) {
    box_bounds b{c.start.x, c.start.y, c.start.x, c.start.y};
    for (const outline_segment& s : c.segments) {
        b.x0 = std::min(b.x0, s.to.x);
        b.y0 = std::min(b.y0, s.to.y);
        b.x1 = std::max(b.x1, s.to.x);
        b.y1 = std::max(b.y1, s.to.y);
    }
    return b;
}

struct embolden_case {
    const char* name;
    outline shape;
    double amount;
    std::vector<box_bounds> after;  // per contour
};

void PrintTo(const embolden_case& c, std::ostream* os) { *os << c.name; }

class embolden_boxes : public testing::TestWithParam<embolden_case> {};

TEST_P(embolden_boxes, edges_move_out_and_leave_gaps_open) {
    outline shape = GetParam().shape;
    embolden_outline(shape, GetParam().amount);
    ASSERT_EQ(shape.size(), GetParam().after.size());
    for (size_t c = 0; c < shape.size(); c++) {
        SCOPED_TRACE(c);
        const box_bounds b = bounds(shape[c]), want = GetParam().after[c];
        EXPECT_NEAR(b.x0, want.x0, 1e-6);
        EXPECT_NEAR(b.y0, want.y0, 1e-6);
        EXPECT_NEAR(b.x1, want.x1, 1e-6);
        EXPECT_NEAR(b.y1, want.y1, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, embolden_boxes,
    testing::Values(
        embolden_case{"clockwise", {box(50, 50, 80, 120, true)}, 3, {{47, 47, 83, 123}}},
        embolden_case{"counter_clockwise", {box(50, 50, 80, 120, false)}, 2.5, {{47.5, 47.5, 82.5, 122.5}}},
        // A counter 40 wide shrinks by the full amount on each side.
        embolden_case{"wide_counter", {box(20, 20, 120, 120, true), box(40, 40, 80, 80, false)}, 3,
                      {{17, 17, 123, 123}, {43, 43, 77, 77}}},
        // A counter 20 wide keeps EMBOLDEN_KEEP (12): 4 from each side.
        embolden_case{"narrow_counter", {box(20, 20, 120, 120, true), box(40, 40, 60, 60, false)}, 6,
                      {{14, 14, 126, 126}, {44, 44, 56, 56}}},
        // A counter narrower than that does not narrow at all.
        embolden_case{"tight_counter", {box(20, 20, 120, 120, true), box(40, 40, 50, 50, false)}, 3,
                      {{17, 17, 123, 123}, {40, 40, 50, 50}}},
        // Two strokes 16 apart: the facing edges take 2 each; the others 3.
        embolden_case{"neighbours", {box(20, 20, 40, 120, true), box(56, 20, 76, 120, true)}, 3,
                      {{17, 17, 42, 123}, {54, 17, 79, 123}}}));

TEST(embolden_outline, nothing_for_zero_or_an_empty_outline) {
    outline shape{box(50, 50, 80, 120, true)};
    const outline before = shape;
    embolden_outline(shape, 0);
    EXPECT_EQ(bounds(shape[0]).x0, bounds(before[0]).x0);
    outline empty;
    embolden_outline(empty, 3);
    EXPECT_TRUE(empty.empty());
}

// Ink and counters of whole rows, rendered through the driver, against the
// regular file of the same row and against FreeType's emboldening.
struct row_ink {
    long bold = 0, regular = 0;  // black pixels
    int closed = 0;              // counters of the regular rendering closed in the bold one
    int freetype_closed = 0;     // the same for FreeType's renderings
};

row_ink measure_row(const std::string& font_path, const std::string& bold_pz, const std::string& regular_pz,
                    int size, double embolden) {
    row_ink r;
    std::string error;
    std::vector<uint32_t> unicode;
    EXPECT_TRUE(gb_unicode_table(unicode, error)) << error;
    source_font font;
    EXPECT_TRUE(source_open(font, font_path, 0, error)) << error;
    driver_font bold, regular;
    EXPECT_EQ(driver_open(bold, bold_pz), 0);
    EXPECT_EQ(driver_open(regular, regular_pz), 0);
    const int counter = static_cast<int>(std::ceil(3.0 * size * size / (42.0 * 42.0)));
    mono_bitmap b, g, plain, heavy;
    for (int i = 0; i < bold.char_count; i++) {
        const int index = bold.first_char + i;
        const unsigned glyph = unicode[index] ? source_glyph(font, index, unicode[index]) : 0;
        if (glyph == 0) continue;
        EXPECT_EQ(driver_unpack(bold, i, size, size, b), 0);
        EXPECT_EQ(driver_unpack(regular, i, size, size, g), 0);
        r.bold += black_pixels(b);
        r.regular += black_pixels(g);
        r.closed += closed_holes(g, b, counter);
        if (embolden > 0 && reference_glyph(font, glyph, size, size, plain) &&
            reference_glyph(font, glyph, size, size, heavy, embolden))
            r.freetype_closed += closed_holes(plain, heavy, counter);
    }
    driver_close(bold);
    driver_close(regular);
    source_close(font);
    return r;
}

// Row 16 (the first of level 1) and row 36 (dense characters such as 囊) of the
// three typefaces of the font set, at 10 points for 300 and 600 dpi, in the
// versions the font set uses.
TEST(embolden_files, more_ink_and_no_counter_closed_that_freetype_keeps) {
    struct font_case {
        const char* font;
        int version;
    };
    for (const font_case& f : {font_case{MING_FONT, 1}, font_case{KAI_FONT, 3}, font_case{HEI_FONT, 2},
                               font_case{MING_FONT, 0}}) {
        REQUIRE_FONT(f.font);
        for (int row : {16, 36}) {
            SCOPED_TRACE(std::string(f.font) + " version " + std::to_string(f.version) + " row " +
                         std::to_string(row));
            build_options o;
            o.source = f.font;
            o.version = f.version;
            o.range = {row, row};
            o.piece_size = 0;
            o.output = scratch_path("regular.pz");
            std::string error;
            build_report report;
            ASSERT_TRUE(build_pz(o, report, error)) << error;
            o.embolden = 3;
            o.output = scratch_path("bold.pz");
            ASSERT_TRUE(build_pz(o, report, error)) << error;
            for (int size : {42, 83}) {
                SCOPED_TRACE(size);
                // Bitmaps come at their own size (40 x 40), outlines at any.
                const int at = f.version == 0 ? 40 : size;
                if (f.version == 0 && size != 42) continue;
                const row_ink r = measure_row(f.font, scratch_path("bold.pz"), scratch_path("regular.pz"), at,
                                              f.version == 0 ? 0 : o.embolden);
                ASSERT_GT(r.regular, 0);
                EXPECT_GE(double(r.bold) / r.regular, 1.2);
                if (f.version == 0)
                    EXPECT_EQ(r.closed, 0);
                else
                    EXPECT_LE(r.closed, std::max(1, r.freetype_closed));
            }
        }
    }
}

// Black pixels of FreeType's rendering of every glyph of a .pfb file named in
// `names`, at `size` pixels per em.
long type1_ink(const std::string& path, const std::vector<std::string>& names, int size) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    long black = 0;
    if (FT_Init_FreeType(&library) != 0) return -1;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, size) == 0) {
        for (const std::string& name : names) {
            const FT_UInt g = FT_Get_Name_Index(face, const_cast<char*>(name.c_str()));
            if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
                black = -1;
                break;
            }
            const FT_Bitmap& bm = face->glyph->bitmap;
            for (unsigned y = 0; y < bm.rows; y++)
                for (unsigned x = 0; x < bm.width; x++)
                    black += (bm.buffer[static_cast<long>(y) * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return black;
}

// With --type1 a bold form's Type 1 glyphs are its emboldened outlines (the
// PDF route prints bold too): more ink than the regular form's, by about as
// much as in the PK glyphs.
TEST(embolden_files, type1_glyphs_are_the_emboldened_outlines) {
    REQUIRE_FONT(MING_FONT);
    build_options o;
    o.source = MING_FONT;
    o.range = {16, 16};
    o.piece_size = 0;
    o.type1 = true;
    std::string error;
    build_report report;
    std::string paths[2];
    pfb_glyph_set regular;
    for (int bold = 0; bold < 2; bold++) {
        o.embolden = bold ? 3 : 0;
        o.output = scratch_path(bold ? "bold.pz" : "regular.pz");
        ASSERT_TRUE(build_pz(o, report, error)) << error;
        paths[bold] = report.type1_path;
    }
    const std::vector<unsigned char> bytes = read_bytes(paths[0]);
    ASSERT_EQ(parse_pfb(byte_string(bytes.begin(), bytes.end()), regular), "");
    std::vector<std::string> names;
    for (const auto& glyph : regular.charstrings)
        if (glyph.first.compare(0, 3, "uni") == 0) names.push_back(glyph.first);
    ASSERT_GE(names.size(), 90u);
    for (int size : {42, 83}) {
        SCOPED_TRACE(size);
        const long plain = type1_ink(paths[0], names, size), heavy = type1_ink(paths[1], names, size);
        ASSERT_GT(plain, 0);
        EXPECT_GE(double(heavy) / plain, 1.2);
        EXPECT_LE(double(heavy) / plain, 2.0);
    }
}

// The counts that pzquality prints: holes need min_pixels white pixels, and a
// hole is closed only when not one of its pixels stays white.
TEST(white_holes, counts_counters_of_a_minimum_size) {
    mono_bitmap bm;
    clear_bitmap(bm, 12, 7);
    for (int x = 0; x < 12; x++) bm.at(x, 0) = bm.at(x, 6) = 1;
    for (int y = 0; y < 7; y++) bm.at(0, y) = bm.at(5, y) = bm.at(7, y) = bm.at(11, y) = 1;
    // Two counters: 4 x 5 and 3 x 5; the column between them (x = 6) reaches no border either.
    EXPECT_EQ(white_holes(bm, 1), 3);
    EXPECT_EQ(white_holes(bm, 15), 2);
    EXPECT_EQ(white_holes(bm, 16), 1);
    mono_bitmap bold = bm;
    for (int y = 1; y < 6; y++)
        for (int x = 1; x < 5; x++) bold.at(x, y) = 1;
    EXPECT_EQ(closed_holes(bm, bold, 15), 1);
    bold.at(2, 3) = 0;  // one white pixel keeps it open
    EXPECT_EQ(closed_holes(bm, bold, 15), 0);
}

}  // namespace
