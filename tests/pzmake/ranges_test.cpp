// GB 2312 positions, ranges and the Vorsteg shift.
#include <gtest/gtest.h>

#include "char_range.h"
#include "gb_map.h"

namespace {

TEST(gb_map, positions_to_unicode) {
    std::vector<uint32_t> table;
    std::string error;
    ASSERT_TRUE(gb_unicode_table(table, error)) << error;
    ASSERT_EQ(table.size(), static_cast<size_t>(GB_TABLE_SIZE));
    EXPECT_EQ(table[0], 0x3000u);     // row 1 cell 1: ideographic space
    EXPECT_EQ(table[1410], 0x554Au);  // row 16 cell 1, the first level-1 character
    EXPECT_EQ(table[5164], 0x5EA7u);  // row 55 cell 89, the last one
    EXPECT_EQ(table[5165], 0u);       // row 55 cells 90-94 are empty
    EXPECT_EQ(table[5170], 0x4E8Du);  // row 56 cell 1, the first level-2 character
    EXPECT_EQ(table[8177], 0x9F44u);  // row 87 cell 94, the last
    EXPECT_EQ(table[9 * 94], 0u);     // row 10 is unassigned
    int assigned = 0;
    for (uint32_t c : table) assigned += c != 0;
    EXPECT_EQ(assigned, 7445);  // 682 symbols, 3755 + 3008 characters
}

struct range_case {
    const char* text;
    bool vorsteg;
    int first_row, last_row;  // 0: refused
};

class ranges : public testing::TestWithParam<range_case> {};

TEST_P(ranges, parse) {
    const range_case& c = GetParam();
    char_range r;
    std::string error;
    const bool ok = parse_range(c.text, c.vorsteg, r, error);
    ASSERT_EQ(ok, c.first_row != 0) << c.text;
    if (!ok) {
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        return;
    }
    EXPECT_EQ(r.first_row, c.first_row);
    EXPECT_EQ(r.last_row, c.last_row);
}

INSTANTIATE_TEST_SUITE_P(
    texts, ranges,
    testing::Values(range_case{"symbols", false, 1, 15}, range_case{"level1", false, 16, 55},
                    range_case{"level2", false, 56, 87}, range_case{"all", false, 1, 87},
                    range_case{"symbols", true, 1, 20}, range_case{"level1", true, 21, 60},
                    range_case{"level2", true, 61, 92}, range_case{"all", true, 1, 92},
                    range_case{"3-5", false, 3, 5}, range_case{"94", false, 94, 94},
                    range_case{"0-3", false, 0, 0}, range_case{"5-3", false, 0, 0},
                    range_case{"95", false, 0, 0}, range_case{"1-", false, 0, 0},
                    range_case{"level3", false, 0, 0}));

TEST(vorsteg, source_index_moves_five_rows_up) {
    EXPECT_EQ(source_index(1880, false), 1880);
    EXPECT_EQ(source_index(1409, true), 1409);  // symbols stay
    EXPECT_EQ(source_index(1410, true), -1);    // rows 16-20 hold nothing
    EXPECT_EQ(source_index(1879, true), -1);
    EXPECT_EQ(source_index(1880, true), 1410);  // row 21 shows row 16
    EXPECT_EQ(source_index(8647, true), 8177);
}

}  // namespace
