// Outline rasterization: contours on a design grid equal to the bitmap (so every
// vertex is a pixel centre), rendered through the driver in versions 1, 2 and 3.
#include <gtest/gtest.h>

#include "driver_session.h"
#include "pz_writer.h"

namespace {

// Each contour lists only its vertices; the closing edge back to the first one is implied. `flags`
// goes unchanged to the unpack call, and `expected` has one string per bitmap row, so the
// transposing case holds 10 rows of 5 columns for a 10 x 5 box.
struct contour_case {
    const char* name;
    int width, height;  // design grid = bitmap size
    std::vector<std::vector<pt>> contours;
    int flags;
    art expected;
};

// Crossings pair up from left to right, and both end pixels of a span are black. In row 4 of the
// hole case the crossings 0, 3, 6, 9 give the spans 0-3 and 6-9, so only columns 4 and 5 stay
// white although the inner contour runs from 3 to 6. A slanted edge moves along the row: from
// (0,0) to (8,2) it gains four columns a row, so row 0 ends at column 3 and row 1 at column 7.
const contour_case contour_cases[] = {
    {"square fills all 100 pixels", 10, 10, {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}}, 0,
     art(10, "##########")},
    {"triangle pointing right", 10, 5, {{{0, 0}, {8, 2}, {0, 4}}}, 0,
     {"####......", "########..", "#########.", "#####.....", "#........."}},
    // The top point meets a zero-length closing edge: a one-pixel horizontal run.
    {"first point repeated at the end", 10, 5, {{{0, 0}, {8, 2}, {0, 4}, {0, 0}}}, 0,
     {"####......", "########..", "#########.", "#####.....", "#........."}},
    {"smoothing flags do not transpose", 10, 5, {{{0, 0}, {8, 2}, {0, 4}}}, 6,
     {"####......", "########..", "#########.", "#####.....", "#........."}},
    {"triangle pointing up", 8, 5, {{{3, 0}, {6, 4}, {0, 4}}}, 0,
     {"...#....", "..###...", ".#####..", ".#####..", "#######."}},
    {"overlap of two rectangles is white", 16, 9,
     {{{0, 0}, {9, 0}, {9, 5}, {0, 5}}, {{4, 2}, {14, 2}, {14, 7}, {4, 7}}}, 0,
     {"##########......", "##########......", "###############.", "#####....######.",
      "#####....######.", "###############.", "....###########.", "....###########.",
      "................"}},
    {"inner contour makes a hole", 10, 10,
     {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{3, 3}, {3, 6}, {6, 6}, {6, 3}}}, 0,
     {"##########", "##########", "##########", "##########", "####..####", "####..####",
      "##########", "##########", "##########", "##########"}},
    // Rows of 6 and of 10 crossings, found in no particular order.
    {"three bars", 12, 4,
     {{{8, 0}, {9, 0}, {9, 3}, {8, 3}}, {{0, 0}, {1, 0}, {1, 3}, {0, 3}}, {{4, 0}, {5, 0}, {5, 3}, {4, 3}}},
     0, art(4, "##..##..##..")},
    {"five bars", 20, 4,
     {{{12, 0}, {13, 0}, {13, 3}, {12, 3}}, {{0, 0}, {1, 0}, {1, 3}, {0, 3}},
      {{16, 0}, {17, 0}, {17, 3}, {16, 3}}, {{4, 0}, {5, 0}, {5, 3}, {4, 3}},
      {{8, 0}, {9, 0}, {9, 3}, {8, 3}}},
     0, art(4, "##..##..##..##..##..")},
    {"single point", 5, 4, {{{2, 3}}}, 0, {".....", ".....", ".....", "..#.."}},
    {"two points draw a line", 8, 4, {{{0, 0}, {5, 3}}}, 0,
     {"##......", "..#.....", "...##...", "....##.."}},
    {"transpose scans the mirrored outline", 10, 5, {{{0, 0}, {8, 2}, {0, 4}}}, 1,
     {"#####", "#####", ".###.", ".###.", ".###.", ".###.", "..#..", "..#..", "..#..",
      "....."}},
    // Pair bytes at or above the design size put the pen outside the grid: clamped.
    {"points beyond the box are clamped", 10, 10, {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}}, 0,
     art(10, "##########")},
};

class OutlineContours : public testing::TestWithParam<contour_case> {};

// One expected picture serves all three versions, so a difference points to the decoding rather
// than the fill. A failed open leaves the whole test body, and the later versions of that case do
// not run.
TEST_P(OutlineContours, RenderInEveryOutlineVersion)
{
    const contour_case& c = GetParam();
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        pz_font f;
        f.version = version;
        f.design_width = c.width;
        f.design_height = c.height;
        // Character 0 is only a filler: its key positions would both be 0, which would hide a
        // decoder that ignores the character number.
        f.chars = {pz_char{}, pz_char{polygons(c.contours)}};  // character 1: key positions 1, 1
        driver_session s;
        ASSERT_EQ(s.open(write_temp(pz_image(f), "contour.pz")), 0);
        EXPECT_EQ(s.unpack(1, c.width, c.height, c.flags), 0);
        EXPECT_EQ(s.picture(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutlineContours, testing::ValuesIn(contour_cases),
                         [](const testing::TestParamInfo<contour_case>& i) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name and requires the names to be unique. "three bars"
                             // becomes three_bars, so two case names must not differ in
                             // punctuation or spaces alone.
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Puts all the contours into character 0, the font's only one, and returns the path for open().
// The version stays at the default of pz_font. Callers unpack at w x h so that design units and
// pixels coincide.
std::string one_char_font(const std::vector<std::vector<pt>>& contours, int w, int h)
{
    pz_font f;
    f.design_width = w;
    f.design_height = h;
    f.chars = {pz_char{polygons(contours)}};
    return write_temp(pz_image(f), "outline.pz");
}

TEST(OutlineWindow, ProducesOnlyTheWindowRowsAsInTheFullBitmapClippedAnew)
{
    driver_session s;
    ASSERT_EQ(s.open(one_char_font({{{1, 0}, {12, 9}, {0, 9}}}, 14, 10)), 0);
    // Both bounds are inclusive: rows 3, 4 and 5, hence a bitmap of three rows in the next call,
    // whose first row is row 3 of the character.
    ASSERT_EQ(s.window(3, 5), 0);
    EXPECT_EQ(s.unpack(0, 14, 10, 0, 3), 0);
    EXPECT_EQ(s.picture(), (art{".#####........", "#######.......", "########......"}));
    // The window is gone after the unpack: the full rendering steps the left edge
    // from row 0 and reaches row 4 one pixel to the right.
    EXPECT_EQ(s.unpack(0, 14, 10), 0);
    EXPECT_EQ(s.picture()[4], ".######.......");
}

TEST(OutlineWindow, FirstRowBelowTheBitmapIsRefusedAndTheWindowReset)
{
    driver_session s;
    ASSERT_EQ(s.open(one_char_font({{{0, 0}, {4, 0}, {4, 4}}}, 5, 5)), 0);
    // Accepted here because the service does not know the box height yet; the unpack below, with 5
    // rows, is what finds row 10 out of reach.
    ASSERT_EQ(s.window(10, 20), 0);
    EXPECT_EQ(s.unpack(0, 5, 5), ST_BAD_WINDOW);
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(5, 0xAA)) << "bitmap untouched";
    // The refused unpack has used up the window, so the same request now renders the full box.
    EXPECT_EQ(s.unpack(0, 5, 5), 0);
}

TEST(OutlineWindow, ServiceChecksItsArguments)
{
    driver_session s;
    ASSERT_EQ(s.open(one_char_font({{{0, 0}, {4, 0}, {4, 4}}}, 5, 5)), 0);
    // A negative first row and a first row after the last are refused at once, while equal bounds
    // are a valid window of one row.
    EXPECT_EQ(s.window(-1, 3), ST_BAD_WINDOW);
    EXPECT_EQ(s.window(4, 3), ST_BAD_WINDOW);
    EXPECT_EQ(s.window(3, 3), 0);
    EXPECT_EQ(s.unpack(0, 5, 5, 0, 1), 0);
    // In row 3 the diagonal from (4,4) to (0,0) crosses at column 3 and the right edge at column
    // 4.
    EXPECT_EQ(s.picture(), art{"...##"});
}

// The expected picture is that of the unrotated triangle in contour_cases: a sine of 0 with a
// cosine of 32767 must not shift any vertex.
TEST(OutlineRotation, IdentityTurnKeepsTheBitmap)
{
    driver_session s;
    ASSERT_EQ(s.open(one_char_font({{{0, 0}, {8, 2}, {0, 4}}}, 10, 5)), 0);
    ASSERT_EQ(s.rotate(0, 32767, 10, 5), 0);
    EXPECT_EQ(s.unpack(0, 10, 5), 0);
    EXPECT_EQ(s.picture(),
              (art{"####......", "########..", "#########.", "#####.....", "#........."}));
}

TEST(OutlineRotation, QuarterTurnExchangesTheBox)
{
    driver_session s;
    ASSERT_EQ(s.open(one_char_font({{{0, 0}, {8, 2}, {0, 4}}}, 10, 5)), 0);
    // The request is built by hand because the service writes the turned box back into it: 30 x 20
    // comes back as 20 x 30.
    fontdrv_request q = make_request(FD_ROTATION);
    q.flags = 1;
    q.sine = 32767;
    q.cosine = 0;
    q.box_width = 30;
    q.box_height = 20;
    EXPECT_EQ(fontdrv_entry(q), 0);
    EXPECT_EQ(q.box_width, 20);
    EXPECT_EQ(q.box_height, 30);
    // A quarter turn maps (x, y) to column y, row 10 - x (limited to row 9): the
    // tip of the 10 x 5 triangle moves to (2, 2) and its base to the bottom row.
    ASSERT_EQ(s.rotate(32767, 0, 10, 5), 0);
    // The rotation was set with the unturned box, 10 x 5, but the unpack takes the turned one, 5 x
    // 10.
    EXPECT_EQ(s.unpack(0, 5, 10), 0);
    EXPECT_EQ(s.picture(), (art{".....", ".....", "..#..", "..#..", ".###.", ".###.", ".###.",
                                ".###.", "#####", "#####"}));
}

TEST(OutlineRotation, RefusedForBitmapFontsAndWithoutAFont)
{
    driver_session s;
    EXPECT_EQ(s.rotate(0, 32767, 10, 10), ST_NOT_OPEN);
    pz_font f;
    f.version = 0;
    f.design_width = 8;
    f.design_height = 1;
    f.chars = {pz_char{{0x00}, 14}};
    ASSERT_EQ(s.open(write_temp(pz_image(f), "v0.pz")), 0);
    EXPECT_EQ(s.rotate(0, 32767, 10, 10), ST_UNSUPPORTED);
    // The bounds 0 and 1 are in order, so the status comes from the font being a bitmap font and
    // not from the argument check.
    EXPECT_EQ(s.window(0, 1), ST_UNSUPPORTED);
}

TEST(OutlineWorkArea, TooFewWordsPerRowIsRefusedAfterClearing)
{
    driver_session s;
    // P = (work_size / 2) / rows: 26 / 9 = 2.
    ASSERT_EQ(s.open(one_char_font({{{0, 0}, {9, 0}, {9, 5}, {0, 5}}}, 16, 9), true, 52), 0);
    EXPECT_EQ(s.unpack(0, 16, 9), ST_WORK_FULL);
    // 16 columns take 2 bytes a row, and 9 rows make 18. Unlike a bad window, which leaves the
    // bitmap as it was, this refusal comes after the bitmap has been zeroed.
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(18, 0)) << "cleared before any drawing";
}

TEST(OutlineWorkArea, ThreeWordsHoldTwoCrossingsPerRow)
{
    auto font = one_char_font({{{0, 0}, {9, 0}, {9, 5}, {0, 5}}, {{4, 2}, {14, 2}, {14, 7}, {4, 7}}},
                              16, 9);
    driver_session s;
    ASSERT_EQ(s.open(font, true, 54), 0);  // P = 27 / 9 = 3
    // In rows 3 and 4 both rectangles are open, with crossings at 0, 4, 9 and 14: four do not fit
    // in three words.
    EXPECT_EQ(s.unpack(0, 16, 9), ST_WORK_FULL);
    auto single = one_char_font({{{0, 0}, {9, 0}, {9, 5}, {0, 5}}}, 16, 9);
    // The same work size with one rectangle leaves two crossings a row, at 0 and 9, and these fit;
    // with two words a row the same shape is refused in the test above.
    ASSERT_EQ(s.open(single, true, 54), 0);
    EXPECT_EQ(s.unpack(0, 16, 9), 0);
}

}  // namespace
