// Element streams, scrambled and prefix coded, read back through the driver.
#include <gtest/gtest.h>

#include <random>

#include "driver_render.h"
#include "fontdrv/pz_format.h"
#include "outline_stream.h"
#include "pz_write.h"
#include "stream_code.h"
#include "test_support.h"

namespace {

// A square from (64, 64) to (192, 192) of the 256 grid: at 8 x 8 pixels the
// rows 2 to 6, columns 2 to 6.
const std::vector<uint8_t> SQUARE = {pz::EL_ABSOLUTE, 64, 64, pz::EL_RUN, 128, 0, 0, 128, 128, 0, 0, 0,
                                     pz::EL_END, pz::EL_END};
const std::vector<std::string> SQUARE_8 = {"........", "........", "..#####.", "..#####.", "..#####.",
                                           "..#####.", "..#####.", "........"};

// Writes the streams as a file of the version (1, 2: scrambled by position;
// 3: prefix coded with a code built from their bytes) and opens it.
void open_streams(const std::vector<std::vector<uint8_t>>& streams, int version, driver_font& pz) {
    pz_layout layout;
    layout.version = version;
    layout.first_char = 100;
    std::array<uint64_t, 256> counts{};
    for (const auto& s : streams)
        for (uint8_t b : s) counts[b]++;
    const prefix_code code = build_prefix_code(counts);
    ASSERT_LE(code.nodes.size(), static_cast<size_t>(pz::MAX_CODE_NODES));
    for (size_t i = 0; i < streams.size(); i++) {
        pz_stored_char c;
        c.bytes = streams[i];
        if (version == 3) c.bytes = prefix_encode(code, c.bytes);
        else scramble_stream(c.bytes, static_cast<int>(i));
        layout.chars.push_back(c);
    }
    if (version == 3) layout.code_table = prefix_table_bytes(code);
    std::vector<uint8_t> bytes;
    int record_size = 0;
    std::string error;
    ASSERT_TRUE(pz_file_bytes(layout, bytes, record_size, error)) << error;
    const std::string path = scratch_path("streams.pz");
    ASSERT_TRUE(write_whole_file(path, bytes, error)) << error;
    ASSERT_EQ(driver_open(pz, path), 0);
}

class stored_streams : public testing::TestWithParam<int> {};

TEST_P(stored_streams, every_position_of_the_key_tables_decodes) {
    // 17 x 19 = 323 positions cover every pair of starting key positions.
    const std::vector<std::vector<uint8_t>> streams(323, SQUARE);
    driver_font pz;
    open_streams(streams, GetParam(), pz);
    mono_bitmap got;
    for (int i = 0; i < 323; i++) {
        ASSERT_EQ(driver_unpack(pz, i, 8, 8, got), 0) << i;
        ASSERT_EQ(ascii_rows(got), SQUARE_8) << i;
    }
    driver_close(pz);
}

TEST_P(stored_streams, all_byte_values_with_skewed_counts) {
    // Contours through every grid position in a row band use all 256 byte
    // values; a long run of steps of 1 makes the counts very uneven, so the
    // code has long and short words.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> streams;
    for (int c = 0; c < 40; c++) {
        outline shape(1);
        shape[0].start = {double(rng() % 256), 100};
        for (int k = 0; k < 20; k++) shape[0].segments.push_back({false, {}, {}, {double(rng() % 256), double(100 + k % 2)}});
        for (int k = 0; k < 200; k++) shape[0].segments.push_back({false, {}, {}, {double(k % 250 + 1), 101}});
        streams.push_back(outline_stream(shape));
    }
    driver_font reference;
    open_streams(streams, 1, reference);
    std::vector<mono_bitmap> want(streams.size());
    for (size_t i = 0; i < streams.size(); i++) ASSERT_EQ(driver_unpack(reference, static_cast<int>(i), 64, 64, want[i]), 0);
    driver_close(reference);
    driver_font pz;
    open_streams(streams, GetParam(), pz);
    mono_bitmap got;
    for (size_t i = 0; i < streams.size(); i++) {
        ASSERT_EQ(driver_unpack(pz, static_cast<int>(i), 64, 64, got), 0) << i;
        EXPECT_EQ(ascii_rows(got), ascii_rows(want[i])) << i;
    }
    driver_close(pz);
}

INSTANTIATE_TEST_SUITE_P(versions, stored_streams, testing::Values(1, 2, 3));

TEST(prefix_code, a_single_byte_value_still_gets_a_node) {
    std::array<uint64_t, 256> counts{};
    counts[pz::EL_END] = 5;
    const prefix_code code = build_prefix_code(counts);
    ASSERT_EQ(code.nodes.size(), 1u);
    EXPECT_EQ(code.codes[pz::EL_END].size(), 1u);
    driver_font pz;
    open_streams({{pz::EL_END}, {pz::EL_END}}, 3, pz);  // two empty characters: one byte each
    mono_bitmap got;
    EXPECT_EQ(driver_unpack(pz, 1, 8, 8, got), 0);
    EXPECT_EQ(ascii_rows(got), std::vector<std::string>(8, "........"));
    driver_close(pz);
}

TEST(prefix_code, every_value_present_fills_the_table) {
    std::array<uint64_t, 256> counts{};
    for (int v = 0; v < 256; v++) counts[v] = 1 + v % 7;
    const prefix_code code = build_prefix_code(counts);
    EXPECT_EQ(code.nodes.size(), 255u);
    EXPECT_EQ(prefix_table_bytes(code).size(), static_cast<size_t>(pz::CODE_TABLE_BYTES));
}

}  // namespace
