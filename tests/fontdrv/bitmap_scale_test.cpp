// Bitmap character scaling: ASCII-art sources are encoded into row_runs lists,
// scaled, and the bitmaps compared as ASCII-art rows ('#' black).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fontdrv/bitmap_scale.h"
#include "fontdrv/fontdrv.h"

namespace {

using art = std::vector<std::string>;

// Builds row_runs byte by byte: machine-order words and run_numbers.
struct list_builder {
    std::vector<uint8_t> bytes;
    list_builder& word(int16_t w) {
        uint8_t b[2];
        std::memcpy(b, &w, 2);
        bytes.insert(bytes.end(), b, b + 2);
        return *this;
    }
    list_builder& number(int v) {
        if (v < 128) {
            bytes.push_back(uint8_t(v));
        } else {
            bytes.push_back(uint8_t(0x80 + (v - 128) % 128));
            bytes.push_back(uint8_t((v - 128) / 128));
        }
        return *this;
    }
    list_builder& run(int start, int length) { return number(start).number(length - 1); }
    list_builder& cut() {  // drops the last byte
        bytes.pop_back();
        return *this;
    }
};

bool is_repeat(const std::string& row) { return !row.empty() && row[0] == '-'; }

// Rows of the source, repeats counted.
int16_t rows_of(const art& src) {
    int n = 0;
    for (const std::string& row : src) n += is_repeat(row) ? std::stoi(row.substr(1)) : 1;
    return int16_t(n);
}

// The row_runs list of an ASCII-art source; a row "-r" is the repeat record -r.
std::vector<uint8_t> encode_runs(const art& src) {
    list_builder out;
    for (const std::string& row : src) {
        if (is_repeat(row)) {
            out.word(int16_t(-std::stoi(row.substr(1))));
            continue;
        }
        list_builder runs;
        int16_t count = 0;
        for (size_t x = 0; x < row.size(); x++) {
            if (row[x] != '#' || (x > 0 && row[x - 1] == '#')) continue;
            size_t end = row.find('.', x);
            if (end == std::string::npos) end = row.size();
            runs.run(int(x), int(end - x));
            count++;
        }
        out.word(count);
        out.bytes.insert(out.bytes.end(), runs.bytes.begin(), runs.bytes.end());
    }
    out.word(0);
    return out.bytes;
}

int bitmap_cols(int width, int height, int flags) { return flags & 1 ? height : width; }
int bitmap_rows(int width, int height, int flags) { return flags & 1 ? width : height; }

uint32_t bitmap_bytes(int width, int height, int flags) {
    return uint32_t((bitmap_cols(width, height, flags) + 7) / 8 * bitmap_rows(width, height, flags));
}

// The bitmap as ASCII-art rows; the spare bits of each row must stay 0.
art to_art(const uint8_t* bitmap, int cols, int rows) {
    art out;
    int row_bytes = (cols + 7) / 8;
    for (int y = 0; y < rows; y++) {
        std::string line;
        for (int x = 0; x < row_bytes * 8; x++) {
            bool black = bitmap[y * row_bytes + x / 8] & (0x80 >> (x % 8));
            if (x < cols)
                line += black ? '#' : '.';
            else
                EXPECT_FALSE(black) << "spare bit " << x << " of row " << y;
        }
        out.push_back(line);
    }
    return out;
}

art transposed(const art& a) {
    art out(a.empty() ? 0 : a[0].size(), std::string(a.size(), '.'));
    for (size_t y = 0; y < a.size(); y++)
        for (size_t x = 0; x < a[y].size(); x++) out[x][y] = a[y][x];
    return out;
}

struct request {
    int width, height, flags;
    int16_t design_height = 0;  // 0: the source's rows
    size_t work_size = 0;       // 0: the list and room for the two-step re-encoding
    uint32_t bitmap_size = 0;   // 0: exactly the requested bitmap
    bool general_only = false;  // smoothing by the general path alone
};

struct result {
    art bitmap;
    uint16_t status;
    bool clean;  // nothing written past bitmap_size or the work area
};

const uint8_t GUARD = 0xA5;
const size_t GUARD_BYTES = 64;

// Scales the source as the driver would, with guard bytes after the work area and the bitmap.
result scale(const art& src, const request& rq) {
    std::vector<uint8_t> list = encode_runs(src);
    size_t work_size = rq.work_size ? rq.work_size : list.size() + 4096;
    std::vector<uint8_t> work(work_size + GUARD_BYTES, GUARD);
    std::memcpy(work.data(), list.data(), std::min(list.size(), work_size));
    uint32_t needed = bitmap_bytes(rq.width, rq.height, rq.flags);
    uint32_t size = rq.bitmap_size ? rq.bitmap_size : needed;
    std::vector<uint8_t> bitmap(std::max(size, needed) + GUARD_BYTES, GUARD);

    scale_job job{};
    job.runs = work.data();
    job.work = work.data();
    job.work_end = work.data() + work_size;
    job.design_width = int16_t(src[0].size());
    job.design_height = rq.design_height ? rq.design_height : rows_of(src);
    job.width = int16_t(rq.width);
    job.height = int16_t(rq.height);
    job.transpose = rq.flags & 1;
    job.smoothing = rq.flags & 6;
    job.bitmap = bitmap.data();
    job.bitmap_size = size;
    job.general_only = rq.general_only;
    result r;
    r.status = scale_bitmap_char(job);
    r.bitmap = to_art(bitmap.data(), bitmap_cols(rq.width, rq.height, rq.flags),
                      bitmap_rows(rq.width, rq.height, rq.flags));
    r.clean = true;
    for (size_t i = size; i < bitmap.size(); i++) r.clean = r.clean && bitmap[i] == GUARD;
    for (size_t i = work_size; i < work.size(); i++) r.clean = r.clean && work[i] == GUARD;
    return r;
}

const art diagonal = {"#...", ".#..", "..#.", "...#"};

struct render_case {
    const char* name;
    art source;
    int width, height, flags;
    art expected;
};

const render_case render_cases[] = {
    {"diagonal plain to 8x8: first line white, last row on the last line",
     diagonal, 8, 8, 0,
     {"........", "##......", "##......", "..##....", "..##....", "....##..", "....##..",
      "......##"}},
    {"diagonal plain to 2x2: rows and columns ORed in pairs", diagonal, 2, 2, 0, {"#.", ".#"}},
    {"diagonal plain to 4x8 (smoothing 0 enlarges plainly)", diagonal, 4, 8, 0,
     {"....", "#...", "#...", ".#..", ".#..", "..#.", "..#.", "...#"}},
    {"diagonal smoothing 4, equal widths: one pass, rows smoothed", diagonal, 4, 8, 4,
     {"#...", "#...", ".#..", ".#..", "..#.", "..#.", "...#", "...#"}},
    {"diagonal smoothing 6 to 8x8 (two steps): corners never overlap", diagonal, 8, 8, 6,
     {"##......", "##......", "..##....", "..##....", "....##..", "....##..", "......##",
      "......##"}},
    {"slanted runs smoothing 2 to 16x16: edges move one pixel a line",
     {"###.....", ".###....", "..###...", "...###..", "....###.", ".....###", "......##",
      ".......#"},
     16, 16, 2,
     {"######..........", ".######.........", "..######........", "...######.......",
      "....######......", ".....######.....", "......######....", ".......######...",
      "........######..", ".........######.", "..........######", "...........#####",
      "............####", ".............###", "..............##", "..............##"}},
    {"rectangle smoothing 2 to 8x10: vertical edges stay straight",
     {"........", "..####..", "..####..", "..####..", "........"}, 8, 10, 2,
     {"........", "........", "..####..", "..####..", "..####..", "..####..", "..####..",
      "..####..", "........", "........"}},
    // Row R is repeated twice: its first two copies are drawn as they are; the
    // third is smoothed toward the next row (end +1) and looks back at no row
    // (the row above would have pulled its start toward the next row's).
    {"repeat -2 under smooth_enlarge",
     {".#####..", "..####..", "-2", ".....##."}, 8, 10, 2,
     {".#####..", "..####..", "..####..", "..####..", "..####..", "..####..", "..####..",
      "..#####.", ".....##.", "......##"}},
    {"slopes steady over two rows take the next row's edges (threshold 1)",
     {"####....", "..####..", "....####"}, 8, 6, 2,
     {"####....", ".####...", "..####..", "...####.", "....####", ".....###"}},
    // Threshold 0: row 0's start moves 1 then 2 (steady), its end 1 then 3
    // (too steep: kept); row 1 takes both edges of row 2 between row 0's.
    {"steady and steep slopes (threshold 0)", {"###....", ".###...", "...####"}, 7, 6, 2,
     {"###....", ".##....", ".###...", "..####.", "...####", "...####"}},
    {"crossed targets shrink to one pixel inside the run", {"#####...", "...##..."}, 8, 4, 2,
     {"#####...", "#####...", "...##...", "....#..."}},
    {"stretched runs keep their length (6 / 4)", diagonal, 6, 4, 0,
     {"#.....", ".#....", "...#..", "....#."}},
    {"plain reduction counts a repeated row's copies as rows",
     {"#...", "-1", ".#..", "..#."}, 4, 2, 0, {"#...", ".##."}},
};

TEST(BitmapScale, RendersInBothOrientations) {
    for (const render_case& c : render_cases) {
        SCOPED_TRACE(c.name);
        result plain = scale(c.source, {c.width, c.height, c.flags});
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(plain.bitmap, c.expected);
        result turned = scale(c.source, {c.width, c.height, c.flags | 1});
        EXPECT_EQ(turned.status, 0);
        EXPECT_EQ(turned.bitmap, transposed(c.expected));
        EXPECT_TRUE(plain.clean && turned.clean);
    }
}

// A 40 x 40 source of slanted strokes, rings and lone pixels.
art strokes() {
    art src(40, std::string(40, '.'));
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            int r2 = (x - 20) * (x - 20) + (y - 18) * (y - 18);
            bool black = (x + 2 * y) % 13 < 3 || (r2 > 60 && r2 < 110) || (x * 7 + y * 11) % 37 == 0;
            src[size_t(y)][size_t(x)] = black ? '#' : '.';
        }
    return src;
}

// Smoothing passes are drawn in words and turned over 64 x 64 pixels at a
// time while their lines fit 1024 words, else by the general path, whose
// transposed passes are drawn as rows and turned over in blocks of 8 x 8
// pixels when they fit a scratch of 8 KB, else pixel by pixel: all give the
// exact transpose, also for sizes that are no multiple of 8 or 64.
TEST(BitmapScale, TransposedLargeAndSmallAgree) {
    const art src = strokes();
    const int sizes[][2] = {{61, 93}, {93, 61}, {130, 200}, {200, 130}, {250, 250},
                            {333, 301}, {301, 333}, {41, 47}};
    for (const auto& wh : sizes)
        for (int flags : {2, 6}) {
            SCOPED_TRACE(std::to_string(wh[0]) + "x" + std::to_string(wh[1]) + " flags " +
                         std::to_string(flags));
            result plain = scale(src, {wh[0], wh[1], flags});
            result turned = scale(src, {wh[0], wh[1], flags | 1});
            EXPECT_EQ(plain.status, 0);
            EXPECT_EQ(turned.status, 0);
            EXPECT_EQ(turned.bitmap, transposed(plain.bitmap));
            EXPECT_TRUE(plain.clean && turned.clean);
        }
}

// A random source of width x height: strokes of random runs, rows repeated
// by repeat records now and then.
art random_source(uint32_t& seed, int width, int height) {
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % n);
    };
    art src;
    std::string row(size_t(width), '.');
    for (int y = 0; y < height;) {
        if (y > 0 && next(6) == 0) {  // the row above again, up to 3 times
            int r = std::min(1 + next(3), height - y);
            src.push_back("-" + std::to_string(r));
            y += r;
            continue;
        }
        for (int x = 0; x < width; x++)  // each pixel kept or turned, runs stay long
            if (next(5) == 0) row[size_t(x)] = row[size_t(x)] == '#' ? '.' : '#';
        src.push_back(row);
        y++;
    }
    return src;
}

// The smoothing drawn in words gives the general path's bitmaps and statuses,
// on random sources at random sizes with every flag value.
TEST(BitmapScale, WordLinesAgreeWithGeneralPath) {
    uint32_t seed = 777;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int trial = 0; trial < 300; trial++) {
        int gw = 1 + next(70), gh = 1 + next(50);
        art src = random_source(seed, gw, gh);
        int w = 1 + next(gw * 4), h = 1 + next(gh * 4);
        for (int flags = 0; flags < 8; flags++) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(gw) + "x" +
                         std::to_string(gh) + " to " + std::to_string(w) + "x" +
                         std::to_string(h) + " flags " + std::to_string(flags));
            request rq{w, h, flags};
            result words = scale(src, rq);
            rq.general_only = true;
            result general = scale(src, rq);
            ASSERT_EQ(words.status, general.status);
            ASSERT_EQ(words.bitmap, general.bitmap);
            ASSERT_TRUE(words.clean && general.clean);
        }
    }
}

// The same on lists the decoder never writes: runs that touch, overlap, come
// out of order or reach past the width, repeat records after repeat records,
// rows past the design height.
TEST(BitmapScale, WordLinesAgreeOnOddLists) {
    uint32_t seed = 4242;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int trial = 0; trial < 300; trial++) {
        int16_t gw = int16_t(1 + next(70)), gh = int16_t(1 + next(30));
        list_builder list;
        for (int row = 0, rows = 1 + next(gh + 3); row < rows; row++) {
            if (row > 0 && next(5) == 0) {
                list.word(int16_t(-1 - next(3)));
                continue;
            }
            int count = next(6);
            list.word(int16_t(count));
            for (int k = 0; k < count; k++) list.run(next(gw + 2), 1 + next(8));
        }
        list.word(0);
        int16_t w = int16_t(1 + next(gw * 4)), h = int16_t(1 + next(gh * 4));
        for (int flags = 0; flags < 8; flags++) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " flags " + std::to_string(flags));
            uint32_t size = bitmap_bytes(w, h, flags);
            std::vector<uint8_t> bitmaps[2];
            uint16_t status[2];
            for (int general = 0; general < 2; general++) {
                std::vector<uint8_t> work = list.bytes;
                work.resize(work.size() + 4096);
                bitmaps[general].assign(size, 0);
                scale_job job{work.data(), work.data(), work.data() + work.size(), gw, gh, w, h,
                              flags & 1, flags & 6, bitmaps[general].data(), size, general == 1};
                status[general] = scale_bitmap_char(job);
            }
            ASSERT_EQ(status[0], status[1]);
            ASSERT_EQ(bitmaps[0], bitmaps[1]);
        }
    }
}

TEST(BitmapScale, SinglePixelSurvivesReduction) {
    const int cols = 23, rows = 17;
    const int sizes[][2] = {{1, 1}, {5, 3}, {22, 16}, {23, 7}, {2, 17}};
    for (const auto& size : sizes) {
        for (int y = 0; y < rows; y++) {
            for (int x = 0; x < cols; x++) {
                art src(rows, std::string(cols, '.'));
                src[y][x] = '#';
                result r = scale(src, {size[0], size[1], 0});
                int black = 0;
                for (const std::string& line : r.bitmap)
                    for (char ch : line) black += ch == '#';
                ASSERT_EQ(black, 1) << "pixel (" << x << ", " << y << ") to " << size[0] << "x"
                                    << size[1];
            }
        }
    }
}

// Row 0 = [1, G-1), row 1 starts d pixels further right; enlarged to two lines
// a row, row 0's second line starts (1 + d) / 2 further right when d is within
// edge_threshold (G + 8) / 16, and not at all when it is not.
TEST(BitmapScale, EdgeThresholdFollowsDesignWidth) {
    struct {
        int design_width, shift, moved;
    } cases[] = {{24, 2, 1}, {24, 3, 0}, {40, 3, 2}, {40, 4, 0},
                 {16, 1, 1}, {16, 2, 0}, {7, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("design width " + std::to_string(c.design_width) + ", shift " +
                     std::to_string(c.shift));
        std::string top(c.design_width, '#'), next(c.design_width, '#');
        top[0] = top[c.design_width - 1] = '.';
        next.replace(0, 1 + c.shift, 1 + c.shift, '.');
        next[c.design_width - 1] = '.';
        result r = scale({top, next}, {c.design_width, 4, 2});
        EXPECT_EQ(r.bitmap[0], top);
        EXPECT_EQ(r.bitmap[1].find('#'), size_t(1 + c.moved));
    }
}

// A list holding more rows than the design height: the bitmap is complete and
// the left-over repeat is reported.
TEST(BitmapScale, PendingRepeatSetsBadData) {
    const art src = {"##..", "-5"};
    struct {
        int flags;
        art expected;
    } cases[] = {
        {0, {"....", "##..", "##..", "##..", "##..", "##..", "##..", "##.."}},
        {2, {"##..", "##..", "##..", "##..", "##..", "##..", "##..", "##.."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        request rq{4, 8, c.flags};
        rq.design_height = 4;
        result r = scale(src, rq);
        EXPECT_EQ(r.status, ST_BAD_DATA);
        EXPECT_EQ(r.bitmap, c.expected);
    }
}

// 7 x 4 to 8 x 9: the intermediate (2 bytes x 7 rows) exceeds the 9-byte
// bitmap, so one smoothing pass draws the character instead.
TEST(BitmapScale, TwoStepFallsBackWhenIntermediateExceedsBitmap) {
    const art src = {"###....", ".###...", "..###..", "...####"};
    result one_pass = scale(src, {8, 9, 2});
    result fallback = scale(src, {8, 9, 6});
    EXPECT_EQ(fallback.status, 0);
    EXPECT_TRUE(fallback.clean);
    EXPECT_EQ(fallback.bitmap, one_pass.bitmap);

    request roomy{8, 9, 6};
    roomy.bitmap_size = 14;  // room for the intermediate: the two steps run
    result two_step = scale(src, roomy);
    EXPECT_EQ(two_step.status, 0);
    EXPECT_TRUE(two_step.clean);
    EXPECT_NE(two_step.bitmap, one_pass.bitmap);
    EXPECT_EQ(two_step.bitmap, transposed(scale(src, {8, 9, 7}).bitmap));
}

// One black pixel of an 8 x 2 source to 16 x 4 in two steps. The re-encoded
// intermediate (8 rows of 4 pixels) takes 4 + 7 x 2 + 2 = 20 bytes.
TEST(BitmapScale, TwoStepReencodingStaysInWorkArea) {
    const art src = {"#.......", "........"};
    struct {
        size_t work_size;
        uint16_t status;
    } cases[] = {{20, 0}, {19, ST_WORK_FULL}, {8, ST_WORK_FULL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work_size);
        request rq{16, 4, 4};
        rq.work_size = c.work_size;
        result r = scale(src, rq);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.clean);
        if (c.status == 0) {
            EXPECT_EQ(r.bitmap, (art{"##..............", "##..............",
                                     "................", "................"}));
        }
    }
}

TEST(BitmapScale, RefusesBadArgumentsBeforeDrawing) {
    std::vector<uint8_t> list = encode_runs(diagonal);
    struct {
        const char* name;
        void (*spoil)(scale_job&);
        uint16_t status;
    } cases[] = {
        {"width 0", [](scale_job& j) { j.width = 0; }, ST_BAD_SIZE},
        {"height -1", [](scale_job& j) { j.height = -1; }, ST_BAD_SIZE},
        {"design width 0", [](scale_job& j) { j.design_width = 0; }, ST_BAD_DATA},
        {"no list", [](scale_job& j) { j.runs = nullptr; }, ST_BAD_DATA},
        {"bitmap one byte short", [](scale_job& j) { j.bitmap_size--; }, ST_WORK_FULL},
        {"transposed bitmap short", [](scale_job& j) { j.transpose = 1; }, ST_WORK_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bitmap(64, GUARD);
        scale_job job{list.data(), list.data(), list.data() + list.size(), 4, 4, 16, 3, 0, 0,
                      bitmap.data(), 6, false};  // 16 x 3: 2 bytes x 3 rows
        c.spoil(job);
        EXPECT_EQ(scale_bitmap_char(job), c.status);
        EXPECT_EQ(bitmap, std::vector<uint8_t>(64, GUARD));
    }
}

// Lists the decoder never writes: runs past the width are clipped, counts that
// run past the work area end the list.
TEST(BitmapScale, ClipsMalformedLists) {
    struct {
        const char* name;
        list_builder list;
        art expected;
    } cases[] = {
        {"run past the width", list_builder().word(1).run(5, 11).word(0), {".....###", "........"}},
        {"run starting past the width", list_builder().word(2).run(0, 1).run(200, 1).word(0),
         {"#.......", "........"}},
        {"count past the work area: the runs that are there",
         list_builder().word(1).run(2, 2).word(32767).run(0, 8), {"..##....", "########"}},
        {"run number cut by the work area end",
         list_builder().word(1).run(0, 1).word(1).number(3).number(200).cut(),
         {"#.......", "........"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> work = c.list.bytes;
        std::vector<uint8_t> bitmap(2);
        scale_job job{work.data(), work.data(), work.data() + work.size(), 8, 2, 8, 2,
                      0, 0, bitmap.data(), 2, false};
        EXPECT_EQ(scale_bitmap_char(job), 0);
        EXPECT_EQ(to_art(bitmap.data(), 8, 2), c.expected);
    }
}

// Random bytes as a list, at random sizes and every flag: only the scaler's
// status bits, and no byte touched outside the bitmap (exact-size buffers let
// AddressSanitizer see any stray read or write).
TEST(BitmapScale, GarbageListsStayInBounds) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int trial = 0; trial < 400; trial++) {
        std::vector<uint8_t> work(1 + next(80));
        for (uint8_t& b : work) b = uint8_t(next(4) == 0 ? 0xFF : next(256));
        int16_t dw = int16_t(1 + next(24)), dh = int16_t(1 + next(24));
        int16_t w = int16_t(1 + next(48)), h = int16_t(1 + next(48));
        for (int flags = 0; flags < 8; flags++) {
            uint32_t size = bitmap_bytes(w, h, flags);
            std::vector<uint8_t> bitmap(size);
            std::vector<uint8_t> copy = work;
            scale_job job{copy.data(), copy.data(), copy.data() + copy.size(), dw, dh, w, h,
                          flags & 1, flags & 6, bitmap.data(), size, false};
            uint16_t status = scale_bitmap_char(job);
            ASSERT_EQ(status & ~(ST_BAD_DATA | ST_WORK_FULL), 0)
                << "trial " << trial << " flags " << flags;
            if (!(status & ST_WORK_FULL))  // else it holds the two-step intermediate
                to_art(bitmap.data(), bitmap_cols(w, h, flags), bitmap_rows(w, h, flags));
        }
    }
}

}  // namespace
