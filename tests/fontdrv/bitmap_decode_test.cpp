// Bitmap decoding into row_runs: packed numbers, run_numbers, runs across rows,
// repeat counts, the raw form, and data that is too long or too short.
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap_decode.h"
#include "fontdrv.h"
#include "memory_reader.h"
#include "pz_writer.h"

namespace {

// Nibbles, high first, into bytes (a last odd nibble padded with 0).
bytes nibbles(std::initializer_list<int> ns)
{
    bytes out;
    bool high = true;
    for (int n : ns) {
        // The high nibble opens a new byte and the low one is ORed into it, so out.back() is
        // reached only after a push.
        if (high)
            out.push_back(uint8_t(n << 4));
        else
            out.back() |= uint8_t(n);
        high = !high;
    }
    return out;
}

// A decoded list in readable form. The tests compare whole lists as strings, with l-1 kept as it
// is stored: a run of 9 pixels from column 0 reads "(0,8)". After ST_WORK_FULL only status and
// bytes_read are filled.
struct decoded {
    std::vector<std::string> records;  // "row (s,l-1) ...", "repeat r", "end"
    bytes raw;                         // the list's bytes
    uint16_t status = 0;
    size_t bytes_read = 0;
};

// Reads a run_number at p.
int run_number(const uint8_t*& p)
{
    int v = *p++;
    if (v < 128)
        return v;
    // The low seven bits of the first byte and 128 times the second are added to 128: 0xAC 0x01
    // gives 128 + 44 + 128 = 300.
    return 128 + (v - 128) + 128 * *p++;
}

decoded decode(const bytes& data, int width, int height, int dyn_f, bool black_first,
               size_t work_size = 4096)
{
    memory_reader m(data);
    // The 0xEE filling keeps unwritten space from passing for an end word: two such bytes read as
    // -4370, a repeat, not 0.
    std::vector<uint8_t> work(work_size, 0xEE);
    bitmap_source src{uint32_t(data.size()), dyn_f, black_first, width, height,
                      work.data(), work.data() + work.size()};
    decoded out;
    decode_bitmap_char(src, m.d.reader, out.status);
    out.bytes_read = m.d.reader.pos;
    // A list that did not fit may lack its end word, so it is not parsed. Other status bits do not
    // stop the parsing, since bad data must still give a complete list.
    if (out.status & ST_WORK_FULL)
        return out;
    const uint8_t* p = work.data();
    // Rows are counted with their repeats; the word after the last row is the end.
    int rows = 0;
    // The guard bounds the number of words read, so a list without an end word cannot keep the
    // loop going.
    for (int guard = 0; guard < height + 8; guard++) {
        int16_t w;
        // Run numbers take single bytes, so a word can start at an odd address; memcpy reads it
        // without needing alignment.
        std::memcpy(&w, p, 2);
        p += 2;
        if (w < 0) {
            out.records.push_back("repeat " + std::to_string(-w));
            rows += -w;
            continue;
        }
        // A zero word is both an empty row and the end of the list, and only the row count tells
        // them apart: with height 2, three zero words read as "row", "row", "end".
        if (rows >= height) {
            out.records.push_back(w == 0 ? "end" : "row past the end");
            break;
        }
        std::string r = "row";
        for (int i = 0; i < w; i++) {
            int s = run_number(p);
            int l = run_number(p);
            r += " (" + std::to_string(s) + "," + std::to_string(l) + ")";
        }
        out.records.push_back(r);
        rows++;
    }
    // p now stands behind the end word, so raw holds exactly the bytes of the list.
    out.raw.assign(static_cast<const uint8_t*>(work.data()), p);
    return out;
}

using records = std::vector<std::string>;

TEST(BitmapDecode, RunsWrapIntoTheNextRow)
{
    // dyn_f 5, black first: 15 (nibbles 6, 9) and 5.
    decoded r = decode(nibbles({6, 9, 5, 5}), 10, 2, 5, true);
    // The 15 black pixels fill the 10 of row 0 and leave 5 for row 1; the white 5 completes the 20
    // pixels.
    EXPECT_EQ(r.records, (records{"row (0,9)", "row (0,4)", "end"}));
    EXPECT_EQ(r.status, 0);
}

struct number_case {
    int dyn_f;
    std::initializer_list<int> nibbles;
    int value;
};

TEST(BitmapDecode, PackedNumbers)
{
    // With dyn_f 5, nibbles 8, 2 give (8 - 6) * 16 + 2 + 6 = 40. The two-nibble form ends at 13,
    // 15 = 133; leading zeros announce longer numbers, which go on from 134, so 0, 1, 2 is 136.
    const number_case cases[] = {
        {5, {3}, 3},           {5, {8, 2}, 40},     {5, {0, 1, 2}, 136},
        {5, {13, 15}, 133},    {5, {0, 0, 1, 0, 0}, 374},
        {0, {1, 0}, 1},        {13, {13}, 13},      {13, {0, 1, 0}, 14},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dyn_f " << c.dyn_f << " value " << c.value);
        // A white run of the value, then a black run of 1 ends the row.
        std::vector<int> ns(c.nibbles);
        ns.push_back(1);
        bytes data;
        for (size_t i = 0; i < ns.size(); i += 2)
            data.push_back(uint8_t(ns[i] << 4 | (i + 1 < ns.size() ? ns[i + 1] : 0)));
        if (c.dyn_f == 0)  // no one-nibble values: 1 is the nibbles 1, 0
            data = nibbles({1, 0, 1, 0});
        // The width is the value plus one, so the white run and the single black pixel fill the
        // row exactly.
        decoded r = decode(data, c.value + 1, 1, c.dyn_f, false);
        EXPECT_EQ(r.records, (records{"row (" + std::to_string(c.value) + ",0)", "end"}));
        EXPECT_EQ(r.status, 0);
    }
}

TEST(BitmapDecode, RunNumbersTakeOneOrTwoBytes)
{
    const struct {
        std::initializer_list<int> white;  // packed, dyn_f 5
        int start;
        bytes encoded;
    } cases[] = {
        {{13, 9}, 127, {0x7F}},
        {{13, 10}, 128, {0x80, 0x00}},
        {{0, 11, 6}, 300, {0xAC, 0x01}},
    };
    // The starts 127 and 128 lie on either side of the step from one byte to two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<int> ns(c.white);
        ns.push_back(1);
        bytes data;
        for (size_t i = 0; i < ns.size(); i += 2)
            data.push_back(uint8_t(ns[i] << 4 | (i + 1 < ns.size() ? ns[i + 1] : 0)));
        decoded r = decode(data, c.start + 1, 1, 5, false);
        bytes expect = {1, 0};  // count 1, little-endian host
        expect.insert(expect.end(), c.encoded.begin(), c.encoded.end());
        expect.insert(expect.end(), {0x00, 0x00, 0x00});  // length - 1, then the end word
        EXPECT_EQ(r.raw, expect);
    }
}

struct list_case {
    const char* name;
    bytes data;
    int width, height, dyn_f;
    bool black_first;
    records expected;
    uint16_t status;
};

TEST(BitmapDecode, RowsRepeatsAndBadData)
{
    // In the first case black 4 fills row 0, white 2 opens row 1, 15 asks for one copy of it, and
    // black 2 completes it; the repeat record therefore follows the row although its nibble came
    // earlier. Raw 0xB4 is 101 101 00: two equal rows, listed separately rather than as a repeat,
    // and two padding bits.
    const list_case cases[] = {
        {"nibble 15 repeats its row once", nibbles({4, 2, 15, 2}), 4, 3, 5, true,
         {"row (0,3)", "row (2,1)", "repeat 1", "end"}, 0},
        {"repeat 14 with a count", nibbles({4, 14, 1, 2, 2}), 4, 3, 5, true,
         {"row (0,3)", "row (2,1)", "repeat 1", "end"}, 0},
        {"two repeat counts for one row", nibbles({4, 2, 15, 15, 2, 0}), 4, 3, 5, true,
         {"row (0,3)", "row (2,1)", "repeat 1", "end"}, ST_DOUBLE_REPEAT},
        {"repeat beyond the last row ends the list", nibbles({14, 5, 4, 0}), 4, 2, 5, true,
         {"row (0,3)", "repeat 5", "end"}, ST_BAD_DATA},
        {"run carried past the last row", nibbles({6, 0}), 4, 1, 5, true,
         {"row (0,3)", "end"}, ST_BAD_DATA},
        {"one byte too many", bytes{0x44, 0x00}, 4, 2, 5, true, {"row (0,3)", "row", "end"},
         ST_BAD_DATA},
        {"data ends in the second of three rows", nibbles({4, 0}), 4, 3, 5, true,
         {"row (0,3)", "row", "row", "end"}, ST_BAD_DATA},
        {"data ends early: the missing rows come as a repeat", nibbles({4, 0}), 4, 6, 5, true,
         {"row (0,3)", "row", "row", "repeat 3", "end"}, ST_BAD_DATA},
        {"no data at all", bytes{}, 4, 2, 5, true, {"row", "row", "end"}, ST_BAD_DATA},
        {"raw 3 x 2", bytes{0xB4}, 3, 2, 14, false, {"row (0,0) (2,0)", "row (0,0) (2,0)", "end"},
         0},
        {"raw runs across bytes and rows", bytes{0xFF, 0xF0, 0x0F}, 12, 2, 15, false,
         {"row (0,11)", "row (8,3)", "end"}, 0},
        {"raw data one byte short", bytes{0xFF}, 12, 2, 14, false, {"row (0,7)", "row", "end"},
         ST_BAD_DATA},
        {"raw data one byte long", bytes{0xB4, 0x00}, 3, 2, 14, false,
         {"row (0,0) (2,0)", "row (0,0) (2,0)", "end"}, ST_BAD_DATA},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        decoded r = decode(c.data, c.width, c.height, c.dyn_f, c.black_first);
        EXPECT_EQ(r.records, c.expected);
        EXPECT_EQ(r.status, c.status);
        // Even when the data runs out, the reader must not move past its end.
        EXPECT_LE(r.bytes_read, c.data.size());
    }
}

TEST(BitmapDecode, ListMustFitTheWorkArea)
{
    // Two rows of one run each: 2 + 2 + 2 + 2 + 2 bytes with the end word.
    bytes data = nibbles({3, 1, 3, 1});
    // Ten bytes are an exact fit. Sizes 0 and 1 hold no word at all, 3 ends inside the first run,
    // and 9 lacks half of the end word.
    EXPECT_EQ(decode(data, 4, 2, 5, true, 10).status, 0);
    for (size_t size : {0, 1, 3, 9}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(decode(data, 4, 2, 5, true, size).status, ST_WORK_FULL);
    }
}

TEST(BitmapDecode, WideRawRowsOfEqualBytes)
{
    // 40 x 3: a black row, a white row, a row of alternating pixels.
    bytes data(15, 0);
    // Each row takes 5 bytes. 0xAA has its high bit set, so the black pixels of the last row are
    // the even columns: 20 runs of length 1.
    std::fill(data.begin(), data.begin() + 5, 0xFF);
    std::fill(data.begin() + 10, data.end(), 0xAA);
    decoded r = decode(data, 40, 3, 14, false);
    std::string alternating = "row";
    for (int i = 0; i < 40; i += 2)
        alternating += " (" + std::to_string(i) + ",0)";
    EXPECT_EQ(r.records, (records{"row (0,39)", "row", alternating, "end"}));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
