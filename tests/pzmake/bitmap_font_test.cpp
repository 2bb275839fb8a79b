// Bitmap-only source fonts (BDF here; PCF goes the same way through FreeType),
// addressed by Unicode or by GB 2312 row and cell.
#include <gtest/gtest.h>

#include "driver_render.h"
#include "pz_build.h"
#include "test_support.h"

namespace {

// One 8 x 8 picture is written as BDF text, built into a version-0 file by build_pz, and unpacked
// again by the driver, which must return the same rows. The same steps run for a Unicode and a GB
// 2312 encoded font, so both ways of finding the character must lead to the same result. Other
// requests on the font must be refused with a message.
const std::vector<std::string> GLYPH = {"########", "#......#", "#.####.#", "#.#..#.#",
                                        "#.####.#", "#......#", "########", "...##..."};

// A BDF font of one 8 x 8 character: U+554A in Unicode, or row 16 cell 1 (0x3021)
// in a GB2312.1980 font.
std::string bdf_font(bool gb_encoded) {
    std::string hex;
    for (const std::string& row : GLYPH) {
        // The leftmost pixel ends up in the highest bit: "#......#" becomes 81 and "...##..."
        // becomes 18.
        int v = 0;
        for (char c : row) v = v << 1 | (c == '#');
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X\n", v);
        hex += buf;
    }
    // The decimal codes are 12321 = 0x3021 and 21834 = 0x554A. The registry has to change along
    // with the code, since it tells which character set the number belongs to.
    return std::string("STARTFONT 2.1\n"
                       "FONT -test-fixture-medium-r-normal--8-80-75-75-c-80-") +
           (gb_encoded ? "gb2312.1980-0" : "iso10646-1") +
           "\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\n"
           "FONT_ASCENT 7\nFONT_DESCENT 1\nCHARSET_REGISTRY \"" +
           (gb_encoded ? "GB2312.1980" : "ISO10646") + "\"\nCHARSET_ENCODING \"" + (gb_encoded ? "0" : "1") +
           "\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR one\nENCODING " + (gb_encoded ? "12321" : "21834") +
           "\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n" + hex + "ENDCHAR\nENDFONT\n";
}

class bdf_sources : public testing::TestWithParam<bool> {};

TEST_P(bdf_sources, strike_becomes_the_bitmap_file) {
    const std::string font = scratch_path("fixture.bdf");
    write_text(font, bdf_font(GetParam()));
    build_options o;
    o.source = font;
    o.output = scratch_path("fixture.pz");
    o.version = 0;
    // Row 16 alone makes 94 characters. The font holds only the first cell, hence 93 missing
    // below.
    o.range = {16, 16};
    build_report r;
    std::string error;
    ASSERT_TRUE(build_pz(o, r, error)) << error;
    EXPECT_TRUE(r.from_strike);
    EXPECT_EQ(r.cell_width, 8);  // the font's own size when none is asked for
    EXPECT_EQ(r.cell_height, 8);
    EXPECT_EQ(r.missing, 93);
    driver_font pz;
    ASSERT_EQ(driver_open(pz, o.output), 0);
    mono_bitmap got;
    ASSERT_EQ(driver_unpack(pz, 0, 8, 8, got), 0);
    EXPECT_EQ(ascii_rows(got), GLYPH);
    // Index 1 is cell 2, absent from the font; it still unpacks, as a blank cell.
    ASSERT_EQ(driver_unpack(pz, 1, 8, 8, got), 0);
    EXPECT_EQ(ascii_rows(got), std::vector<std::string>(8, "........"));
    driver_close(pz);
}

INSTANTIATE_TEST_SUITE_P(encodings, bdf_sources, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "gb2312" : "unicode"; });

TEST(bdf_sources, refused_for_outline_files_and_other_sizes) {
    const std::string font = scratch_path("fixture.bdf");
    write_text(font, bdf_font(false));
    build_options o;
    o.source = font;
    o.output = scratch_path("fixture.pz");
    build_report r;
    std::string error;
    // The version is left at its default, which needs outlines that a bitmap-only font cannot
    // give.
    EXPECT_FALSE(build_pz(o, r, error));
    EXPECT_NE(error.find("has no outlines"), std::string::npos) << error;
    o.version = 0;
    // Strikes are not scaled: version 0 accepts the font, but 16 x 16 is refused as it holds only
    // 8 x 8.
    o.cell_width = o.cell_height = 16;
    EXPECT_FALSE(build_pz(o, r, error));
    EXPECT_NE(error.find("no 16x16 strike (strikes: 8x8)"), std::string::npos) << error;
    EXPECT_FALSE(file_exists(o.output));
}

}  // namespace
