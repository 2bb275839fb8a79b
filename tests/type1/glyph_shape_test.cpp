// Glyph shapes: the driver's even-odd outlines become contours that the
// nonzero rule fills the same, placed by the PK character's box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "type1/glyph_shape.h"
#include "type1/pfb_read.h"

namespace {

fontdrv_element point(uint8_t kind, int x, int y)
{
    fontdrv_element e{};
    e.kind = kind;
    e.x[0] = x;
    e.y[0] = y;
    return e;
}

// A square contour, always drawn the same way round (as the driver does not care).
void square(std::vector<fontdrv_element>& out, int x0, int y0, int x1, int y1)
{
    out.push_back(point(FE_MOVE, x0, y0));
    out.push_back(point(FE_LINE, x1, y0));
    out.push_back(point(FE_LINE, x1, y1));
    out.push_back(point(FE_LINE, x0, y1));
    out.push_back(point(FE_CLOSE, 0, 0));
}

// The contours of a plain charstring (hsbw, rmoveto, rlineto, closepath,
// endchar; no curves here), as polygons in font units.
std::vector<std::vector<std::pair<double, double>>> contours_of(const byte_string& cs, int32_t* advance)
{
    std::vector<std::vector<std::pair<double, double>>> out;
    std::vector<int32_t> stack;
    double x = 0, y = 0;
    for (size_t i = 0; i < cs.size();) {
        int b = cs[i++];
        if (b >= 32) {
            if (b <= 246)
                stack.push_back(b - 139);
            else if (b <= 250)
                stack.push_back((b - 247) * 256 + cs[i++] + 108);
            else if (b <= 254)
                stack.push_back(-(b - 251) * 256 - cs[i++] - 108);
            else {
                uint32_t v = uint32_t(cs[i]) << 24 | uint32_t(cs[i + 1]) << 16 | uint32_t(cs[i + 2]) << 8 | cs[i + 3];
                stack.push_back(static_cast<int32_t>(v));
                i += 4;
            }
            continue;
        }
        if (b == CS_HSBW) {
            *advance = stack.at(1);
        } else if (b == CS_RMOVETO) {
            x += stack.at(0);
            y += stack.at(1);
            out.push_back({{x, y}});
        } else if (b == CS_RLINETO) {
            x += stack.at(0);
            y += stack.at(1);
            out.back().push_back({x, y});
        } else {
            EXPECT_TRUE(b == CS_CLOSEPATH || b == CS_ENDCHAR) << "command " << b;
        }
        stack.clear();
    }
    return out;
}

double area(const std::vector<std::pair<double, double>>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); i++) {
        const auto& u = p[i];
        const auto& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return a / 2;
}

const glyph_placement identity{1, 0, -1, 0};  // y turned upwards, nothing else

// pzmake's glyphs (nonzero_glyph) take the commands that leave out a step of
// 0: hlineto, vlineto, a curve leaving horizontally and arriving vertically as
// hvcurveto and the other way as vhcurveto; others stay rlineto and
// rrcurveto. The box of such a charstring counts their points.
TEST(GlyphShape, NonzeroGlyphsTakeTheAxisCommands)
{
    outline_contour c;
    c.start = {0, 0};
    c.segments = {{false, {}, {}, {100, 0}},
                  {false, {}, {}, {100, 100}},
                  {false, {}, {}, {50, 150}},
                  {true, {40, 150}, {0, 140}, {0, 100}},
                  {true, {0, 60}, {20, 20}, {60, 20}},
                  {true, {50, 10}, {30, 5}, {10, 3}}};
    type1_glyph g = nonzero_glyph({c}, glyph_placement{1, 0, 1, 0}, 500);
    ASSERT_FALSE(g.empty);
    std::vector<std::pair<int, std::vector<int32_t>>> commands;
    std::vector<int32_t> stack;
    const byte_string& cs = g.charstring;
    for (size_t i = 0; i < cs.size();) {
        int b = cs[i++];
        if (b >= 32 && b <= 246) {
            stack.push_back(b - 139);
        } else if (b >= 247 && b <= 254) {
            stack.push_back(b <= 250 ? (b - 247) * 256 + cs[i] + 108 : -(b - 251) * 256 - cs[i] - 108);
            i++;
        } else {
            ASSERT_LT(b, 32) << "no long numbers here";
            commands.push_back({b, stack});
            stack.clear();
        }
    }
    using cmd = std::pair<int, std::vector<int32_t>>;
    const std::vector<cmd> expected = {{CS_HSBW, {0, 500}},
                                       {CS_RMOVETO, {0, 0}},
                                       {CS_HLINETO, {100}},
                                       {CS_VLINETO, {100}},
                                       {CS_RLINETO, {-50, 50}},
                                       {CS_HVCURVETO, {-10, -40, -10, -40}},
                                       {CS_VHCURVETO, {-40, 20, -40, 40}},
                                       {CS_RRCURVETO, {-10, -10, -20, -5, -20, -2}},
                                       {CS_CLOSEPATH, {}},
                                       {CS_ENDCHAR, {}}};
    EXPECT_EQ(commands, expected);
    int32_t box[4];
    ASSERT_TRUE(charstring_box(cs, box));
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{0, 0, 100, 150}));
}

// Square, hole, island: counter-clockwise, clockwise, counter-clockwise.
TEST(GlyphShape, NestedContoursAlternateInDirection)
{
    std::vector<fontdrv_element> e;
    square(e, 0, 0, 200, 200);
    square(e, 50, 50, 150, 150);
    square(e, 80, 80, 120, 120);
    int32_t advance = 0;
    type1_glyph g = make_glyph(e.data(), e.size(), identity, 777);
    auto c = contours_of(g.charstring, &advance);
    EXPECT_EQ(advance, 777);
    ASSERT_EQ(c.size(), 3u);
    std::vector<double> areas;
    for (const auto& p : c)
        areas.push_back(area(p));
    std::sort(areas.begin(), areas.end(), [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    EXPECT_DOUBLE_EQ(areas[0], 40000);
    EXPECT_DOUBLE_EQ(areas[1], -10000);
    EXPECT_DOUBLE_EQ(areas[2], 1600);
    EXPECT_EQ(g.llx, 0);
    EXPECT_EQ(g.ury, 0);
    EXPECT_EQ(g.lly, -200);
}

// Two squares that cross: merged into the outline of their union (the
// nonzero rule would otherwise fill their overlap, the even-odd rule not; the
// union is what the glyph font builder meant).
TEST(GlyphShape, CrossingContoursAreMerged)
{
    std::vector<fontdrv_element> e;
    square(e, 0, 0, 100, 100);
    square(e, 50, 50, 150, 150);
    int32_t advance = 0;
    auto c = contours_of(make_glyph(e.data(), e.size(), identity, 0).charstring, &advance);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(area(c[0]), 17500, 1);
}

// The placement maps design units into font units, rounded per point; a
// contour without area is dropped.
TEST(GlyphShape, PlacementScalesAndShiftsAndDropsEmptyContours)
{
    std::vector<fontdrv_element> e;
    square(e, 10, 20, 30, 60);
    e.push_back(point(FE_MOVE, 5, 5));
    e.push_back(point(FE_LINE, 90, 90));
    e.push_back(point(FE_CLOSE, 0, 0));
    const glyph_placement place{2.5, -100, -2, 300};
    type1_glyph g = make_glyph(e.data(), e.size(), place, 0);
    int32_t advance = 0;
    auto c = contours_of(g.charstring, &advance);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(g.llx, -75);
    EXPECT_EQ(g.urx, -25);
    EXPECT_EQ(g.lly, 180);
    EXPECT_EQ(g.ury, 260);
    EXPECT_DOUBLE_EQ(area(c[0]), 50.0 * 80);
}

// A bitmap is drawn as rectangles of its black runs, one per run carried down
// over equal rows.
TEST(GlyphShape, BitmapGlyphsAreTheirPixels)
{
    // ##..
    // ##..
    // .###
    const uint8_t bits[] = {0xC0, 0xC0, 0x70};
    type1_glyph g = bitmap_glyph(bits, 4, 3, glyph_placement{10, 0, -10, 30}, 40);
    int32_t advance = 0;
    auto c = contours_of(g.charstring, &advance);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_DOUBLE_EQ(area(c[0]) + area(c[1]), 10.0 * 10 * 7);
    EXPECT_GT(area(c[0]), 0);
    EXPECT_GT(area(c[1]), 0);
    EXPECT_EQ(g.llx, 0);
    EXPECT_EQ(g.urx, 40);
    EXPECT_EQ(g.lly, 0);
    EXPECT_EQ(g.ury, 30);
}

}  // namespace
