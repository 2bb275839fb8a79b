// Packed bitmaps: one worked example by its bytes, and a table of bitmaps that
// must come back from the driver pixel for pixel at their design size.
#include <gtest/gtest.h>

#include <random>

#include "bitmap_pack.h"
#include "driver_render.h"
#include "fontdrv/fontdrv.h"
#include "pz_write.h"
#include "test_support.h"

namespace {

// A version-0 file holding the one bitmap, opened in the driver.
void open_single(const mono_bitmap& bm, const packed_bitmap& packed, driver_font& pz) {
    pz_layout layout;
    layout.version = 0;
    layout.first_char = 0;
    layout.design_width = bm.width;
    layout.design_height = bm.height;
    layout.chars.push_back({packed.data, packed.dyn_f, packed.first_black});
    std::vector<uint8_t> bytes;
    int record_size = 0;
    std::string error;
    ASSERT_TRUE(pz_file_bytes(layout, bytes, record_size, error)) << error;
    const std::string path = scratch_path("single.pz");
    ASSERT_TRUE(write_whole_file(path, bytes, error)) << error;
    ASSERT_EQ(driver_open(pz, path), 0);
}

TEST(bitmap_pack, worked_example) {
    // Run counts 15 (black) and 5 on a 10-pixel width: dyn_f 5 is the first of
    // the cheapest (3 nibbles); 15 takes two nibbles 6 9, 5 one.
    const mono_bitmap bm = from_ascii({"##########", "#####....."});
    const packed_bitmap p = pack_bitmap(bm);
    EXPECT_EQ(p.dyn_f, 5);
    EXPECT_TRUE(p.first_black);
    EXPECT_EQ(p.data, (std::vector<uint8_t>{0x69, 0x50}));
}

struct pack_case {
    const char* name;
    std::vector<std::string> rows;
    bool raw;  // the raw form is the shorter
};

mono_bitmap long_runs() {
    mono_bitmap bm;
    clear_bitmap(bm, 200, 3);
    bm.at(150, 1) = 1;  // runs of 350 white, 1 black, 249 white: long packed numbers
    return bm;
}

mono_bitmap noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    mono_bitmap bm;
    clear_bitmap(bm, w, h);
    for (unsigned char& p : bm.pixels) p = rng() % 2;
    return bm;
}

class pack_round_trip : public testing::TestWithParam<pack_case> {};

TEST_P(pack_round_trip, driver_decodes_the_same_pixels) {
    const pack_case& c = GetParam();
    const mono_bitmap bm = from_ascii(c.rows);
    const packed_bitmap p = pack_bitmap(bm);
    EXPECT_EQ(p.dyn_f == 14, c.raw);
    driver_font pz;
    open_single(bm, p, pz);
    mono_bitmap got;
    ASSERT_EQ(driver_unpack(pz, 0, bm.width, bm.height, got), 0);
    EXPECT_EQ(ascii_rows(got), c.rows);
    driver_close(pz);
}

INSTANTIATE_TEST_SUITE_P(
    shapes, pack_round_trip,
    testing::Values(
        pack_case{"white", {"........", "........", "........"}, false},
        pack_case{"black", {"########", "########", "########"}, false},
        pack_case{"corner_pixel", {"......", "......", ".....#"}, false},
        pack_case{"checkerboard", {"#.#.#.#.#", ".#.#.#.#.", "#.#.#.#.#", ".#.#.#.#."}, true},
        // row 1 repeats twice; the black run of row 0 goes on into it, so its
        // repeat count must follow the run count of that run
        pack_case{"repeat_after_carried_run", {"####", "##..", "##..", "##..", "...."}, false},
        pack_case{"repeat_of_the_first_row",
                  {"##..##....##", "##..##....##", "##..##....##", "##..##....##", "............", "#..........."},
                  false},
        pack_case{"solid_rows_between_repeats",
                  {"..##..", "..##..", "######", "######", "######", "..##..", "..##..", "..##.."}, false},
        pack_case{"repeat_in_the_last_rows", {"......", ".####.", "#....#", "#....#", "#....#"}, false},
        pack_case{"one_column", {"#", "#", ".", "#", ".", "."}, true}),
    [](const testing::TestParamInfo<pack_case>& info) { return info.param.name; });

TEST(pack_round_trip, long_runs_and_noise) {
    for (const mono_bitmap& bm : {long_runs(), noise(40, 40, 1), noise(33, 17, 2)}) {
        const packed_bitmap p = pack_bitmap(bm);
        driver_font pz;
        open_single(bm, p, pz);
        mono_bitmap got;
        ASSERT_EQ(driver_unpack(pz, 0, bm.width, bm.height, got), 0) << bm.width << "x" << bm.height;
        EXPECT_EQ(ascii_rows(got), ascii_rows(bm)) << bm.width << "x" << bm.height;
        driver_close(pz);
    }
}

TEST(pack_work_area, estimate_agrees_with_the_driver) {
    // Stripes with a black pixel in every other column: many runs per row.
    for (int rows : {30, 100}) {
        mono_bitmap bm;
        clear_bitmap(bm, 1000, rows);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < 1000; x += 2) bm.at(x, y) = static_cast<unsigned char>((y + x / 2) % 3 != 0);
        const packed_bitmap p = pack_bitmap(bm);
        const bool fits = row_run_bytes(bm, p) <= HOST_WORK_SIZE;
        EXPECT_EQ(fits, rows == 30);
        driver_font pz;
        open_single(bm, p, pz);
        mono_bitmap got;
        EXPECT_EQ(driver_unpack(pz, 0, bm.width, bm.height, got), fits ? 0 : ST_WORK_FULL) << rows;
        driver_close(pz);
    }
}

}  // namespace
