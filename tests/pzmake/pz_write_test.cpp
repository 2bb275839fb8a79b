// File layout by its bytes, and the limits of the format.
#include <gtest/gtest.h>

#include "pz_write.h"

namespace {

// Lays out small made-up characters with pz_file_bytes and compares the whole file byte by byte
// for versions 0 to 3, then checks that layouts over a limit are refused with the fitting message.
// Numbers are stored low byte first, and index offsets count from the start of the file. A failure
// here is reported without stopping the caller, whose comparison then runs on whatever bytes were
// produced.
std::vector<uint8_t> file_of(const pz_layout& l) {
    std::vector<uint8_t> bytes;
    int record_size = 0;
    std::string error;
    EXPECT_TRUE(pz_file_bytes(l, bytes, record_size, error)) << error;
    return bytes;
}

TEST(pz_layout_bytes, version_1_header_index_data) {
    // The index has one entry more than there are characters, so data starts at 12 + 3 * 4 = 24
    // and the last entry, 27, is the file's end.
    pz_layout l;
    l.version = 1;
    l.first_char = 1410;
    l.chars = {{{0xAA}, 0, false}, {{0xBB, 0xCC}, 0, false}};
    EXPECT_EQ(file_of(l), (std::vector<uint8_t>{0xFD, 0xFD, 1, 0, 0x82, 0x05, 0x83, 0x05, 0, 1, 0, 1,  //
                                                24, 0, 0, 0, 25, 0, 0, 0, 27, 0, 0, 0,                //
                                                0xAA, 0xBB, 0xCC}));
}

TEST(pz_layout_bytes, version_0_entries_carry_the_packing) {
    pz_layout l;
    l.version = 0;
    l.first_char = 5;
    l.design_width = 40;
    l.design_height = 30;
    // The top byte of an entry holds the flag in bit 7 and the packing from bit 3 up: 0x80 + (5 <<
    // 3) = 0xA8, and 14 << 3 = 0x70. The closing entry carries the offset alone.
    l.chars = {{{0x11}, 5, true}, {{0x22}, 14, false}};
    EXPECT_EQ(file_of(l), (std::vector<uint8_t>{5, 0, 6, 0, 40, 0, 30, 0,  //
                                                20, 0, 0, 0xA8, 21, 0, 0, 0x70, 22, 0, 0, 0, 0x11, 0x22}));
}

TEST(pz_layout_bytes, version_2_records_of_the_largest_character) {
    pz_layout l;
    l.version = 2;
    // There is no index: the record size 3 follows the header, and the shorter character is padded
    // with zeros to fill its record.
    l.chars = {{{1, 2, 3}, 0, false}, {{4}, 0, false}};
    EXPECT_EQ(file_of(l), (std::vector<uint8_t>{0xFD, 0xFD, 2, 0, 0, 0, 1, 0, 0, 1, 0, 1, 3, 0, 0, 0,  //
                                                1, 2, 3, 4, 0, 0}));
}

TEST(pz_layout_bytes, version_3_table_after_the_index) {
    pz_layout l;
    l.version = 3;
    l.code_table = {1, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    l.chars = {{{0x00}, 0, false}};
    EXPECT_EQ(file_of(l), (std::vector<uint8_t>{0xFD, 0xFD, 3, 0, 0, 0, 0, 0, 0, 1, 0, 1,  //
                                                28, 0, 0, 0, 29, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x00}));
}

struct limit_case {
    const char* name;
    int version;
    size_t chars;
    size_t bytes_each;
    const char* message;
};

class pz_limits : public testing::TestWithParam<limit_case> {};

TEST_P(pz_limits, refused_with_a_message) {
    const limit_case& c = GetParam();
    pz_layout l;
    l.version = c.version;
    l.chars.assign(c.chars, {std::vector<uint8_t>(c.bytes_each, 0xFF), 0, false});
    std::vector<uint8_t> bytes;
    int record_size = 0;
    std::string error;
    EXPECT_FALSE(pz_file_bytes(l, bytes, record_size, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

// Each case trips one limit: 520 * 65000 = 33800000 bytes is too much in total though each
// character is below 64 KB, and 32769 characters counted from 0 end at number 32768.
INSTANTIATE_TEST_SUITE_P(
    cases, pz_limits,
    testing::Values(limit_case{"character_of_64k", 1, 1, 65536, "must stay below 64 KB"},
                    limit_case{"record_of_64k", 2, 1, 65536, "must stay below 64 KB"},
                    limit_case{"indexed_past_32mb", 3, 520, 65000, "must stay below 33554432"},
                    limit_case{"records_past_32mb", 2, 8178, 4200, "records of 4200 bytes"},
                    limit_case{"numbers_past_32767", 1, 32769, 1, "0..32767"}),
    [](const testing::TestParamInfo<limit_case>& i) { return i.param.name; });

}  // namespace
