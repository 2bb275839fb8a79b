// The GB 2312 table both ways.
#include <gtest/gtest.h>

#include "gb2312.h"

namespace {

TEST(gb2312, code_points_back_to_positions) {
    struct {
        uint32_t code_point;
        int index;  // -1: not in GB 2312
    } cases[] = {
        {0x3000, 0},     // ideographic space, row 1 cell 1
        {0x554A, 1410},  // the first level-1 character
        {0x4E8D, 5170},  // the first level-2 character
        {0x9F44, 8177},  // the last character
        {0x0041, -1},    // ASCII is not in the table
        {0x9FA5, -1},    // a CJK ideograph that GB 2312 lacks
        {0, -1},         // an unassigned position's 0 is no character
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicode_to_gb(c.code_point), c.index) << std::hex << c.code_point;
}

TEST(gb2312, every_assigned_position_round_trips) {
    int assigned = 0;
    for (int i = 0; i < GB_TABLE_SIZE; i++) {
        uint32_t c = gb_to_unicode(i);
        if (c == 0)
            continue;
        assigned++;
        EXPECT_EQ(unicode_to_gb(c), i) << i;
    }
    EXPECT_EQ(assigned, 7445);
    EXPECT_EQ(gb_to_unicode(-1), 0u);
    EXPECT_EQ(gb_to_unicode(GB_TABLE_SIZE), 0u);
}

// The text of typeset output: the two positions whose C library code point is
// not what UTF-8 text types, and the glyph names PDF text extraction reads.
TEST(gb2312, text_code_points_and_glyph_names) {
    struct {
        int index;
        uint32_t code_point;
        const char* name;
    } cases[] = {
        {3, 0x00B7, "uni00B7"},     // middle dot 1-4 (table: U+30FB)
        {9, 0x2014, "uni2014"},     // dash 1-10 (table: U+2015)
        {10, 0xFF5E, "uniFF5E"},    // the wave dash next to it stays the table's
        {1410, 0x554A, "uni554A"},  // a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gb_text_code_point(c.index), c.code_point) << c.index;
        char name[8];
        unicode_glyph_name(c.code_point, name);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(gb_text_code_point(846), 0u);  // row 10, unassigned, stays without a code point
    char name[8];
    unicode_glyph_name(0x20000, name);
    EXPECT_STREQ(name, "u20000");
    unicode_glyph_name(0x10FFFF, name);
    EXPECT_STREQ(name, "u10FFFF");
}

}  // namespace
