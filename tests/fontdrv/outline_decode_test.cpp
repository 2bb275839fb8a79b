// Outline decoding: element streams, pen arithmetic, the scramble positions, the
// code table, and streams that do not end where they should.
#include <gtest/gtest.h>

#include <algorithm>

#include "fontdrv.h"
#include "memory_reader.h"
#include "outline_decode.h"
#include "pz_writer.h"

namespace {

// A decoder over `stream` (already stored form) for character `cur_char`, on a
// design grid equal to the box.
struct decoder : memory_reader {
    decoder(const bytes& stream, int version, int cur_char = 0, int design = 256)
        : memory_reader(stream)
    {
        d.font_version = int16_t(version);
        d.design_width = d.design_height = int16_t(design);
        set_grid(design);
        d.cur_char = int16_t(cur_char);
        start_outline_char(d, uint32_t(stream.size()));
    }
    void set_grid(int grid)
    {
        d.box_width = d.box_height = d.grid_width = d.grid_height = uint16_t(grid);
        d.design_to_grid_x = d.design_to_grid_y = make_ratio(uint32_t(grid), uint32_t(d.design_width));
        d.grid_to_box_x = d.grid_to_box_y = make_ratio(1, 1);
    }
    // The elements as text: "(x,y)", "C(x,y)(x,y)(x,y)(x,y)", "E", "F".
    std::string elements(int max = 20)
    {
        std::string out;
        for (int i = 0; i < max; i++) {
            grid_point p[4];
            int k = next_element(d, p);
            if (!out.empty())
                out += ' ';
            auto pt = [](const grid_point& g) {
                return "(" + std::to_string(g.x) + "," + std::to_string(g.y) + ")";
            };
            if (k == ELEM_POINT)
                out += pt(p[0]);
            else if (k == ELEM_CURVE)
                out += "C" + pt(p[0]) + pt(p[1]) + pt(p[2]) + pt(p[3]);
            else
                out += k == ELEM_END ? "E" : "F";
            if (k == ELEM_FAIL || (k == ELEM_END && (outline_data_left(d) == 0 || d.data_ended)))
                break;
        }
        return out;
    }
};

struct stream_case {
    const char* name;
    bytes plain;
    std::string elements;
};

TEST(OutlineDecode, ElementStreams)
{
    const stream_case cases[] = {
        {"points", {0x00, 0x0A, 0x14, 0x01, 0x05, 0x00, 0x01, 0x00, 0x05, 0xFF, 0xFF},
         "(10,20) (15,20) (15,25) E E"},
        {"80 to FD act as 00", {0x01, 7, 7, 0x90, 0x0A, 0x14, 0xFD, 1, 2, 0xFE}, "(7,7) (10,20) (1,2) E"},
        {"7F is a curve from the last point",
         {0x00, 1, 1, 0x7F, 1, 0, 1, 0, 1, 0, 0x03, 0, 1, 0, 1, 0, 1, 0xFF},
         "(1,1) C(1,1)(2,1)(3,1)(4,1) C(4,1)(4,2)(4,3)(4,4) E"},
        {"empty run, then a point", {0x02, 0, 0, 0x01, 3, 4, 0xFF}, "(3,4) E"},
        {"run of points", {0x00, 0, 0, 0x02, 1, 0, 0, 1, 0, 0, 0xFF}, "(0,0) (1,0) (1,1) E"},
        {"250 steps back by 6", {0x00, 10, 10, 0x01, 250, 0, 0xFF}, "(10,10) (4,10) E"},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int version : {1, 2, 3}) {
            SCOPED_TRACE(version);
            decoder dec(version == 3 ? c.plain : scramble(c.plain, 5), version, 5);
            if (version == 3) {
                bytes t = identity_code_table();
                std::copy(t.begin(), t.end(), dec.d.code_table);
                dec.d.code_nodes = 255;
            }
            EXPECT_EQ(dec.elements(), c.elements);
            EXPECT_EQ(dec.d.status, 0);
        }
    }
}

TEST(OutlineDecode, PairsWrapOncePerAxisAndMapToTheGrid)
{
    // Design 100: 0 + 200 wraps once to 100, beyond the grid (clamped later).
    decoder dec(scramble({0x00, 200, 150, 0xFF}, 0), 1, 0, 100);
    EXPECT_EQ(dec.elements(), "(100,50) E");
    // Design 16 on a grid of 64: positions scale by 4.
    decoder grid(scramble({0x00, 3, 15, 0xFF}, 0), 1, 0, 16);
    grid.set_grid(64);
    EXPECT_EQ(grid.elements(), "(12,60) E");
}

TEST(OutlineDecode, PenCarriesOverFromThePreviousCharacter)
{
    decoder first(scramble({0x00, 30, 40, 0xFF}, 0), 1);
    EXPECT_EQ(first.elements(), "(30,40) E");
    decoder next(scramble({0x01, 1, 2, 0xFF}, 0), 1);
    next.d.design_x = first.d.design_x;
    next.d.design_y = first.d.design_y;
    EXPECT_EQ(next.elements(), "(31,42) E");
}

TEST(OutlineDecode, ScramblePositionsRunFromTheCharacterNumber)
{
    // Character 40 starts at positions 6 and 2; after 7 bytes pos_a has gone
    // 6, 5, ... 0 and on to 16, and pos_b stands at 9: the eighth byte, stored
    // with the positions 16 and 9, ends the character.
    bytes plain = {0x00, 1, 2, 0x01, 3, 4, 0xFF};
    bytes stored = scramble(plain, 40);
    EXPECT_EQ(stored[0], scramble_byte(0x00, 6, 2));
    stored.push_back(scramble_byte(0xFF, 16, 9));
    decoder dec(stored, 1, 40);
    EXPECT_EQ(dec.elements(), "(1,2) (4,6) E E");
    EXPECT_EQ(dec.d.status, 0);
    decoder wrong(scramble(plain, 41), 1, 40);
    EXPECT_NE(wrong.elements(), "(1,2) (4,6) E");
    // The positions run through all 323 pairs before they repeat, also from
    // one chunk of descrambled bytes to the next (3301 bytes: four chunks).
    bytes long_plain;
    for (int i = 0; i < 1100; i++)
        long_plain.insert(long_plain.end(), {0x01, 0, 0});
    long_plain.push_back(0xFF);
    for (int c : {0, 16, 18, 322, 323, 32767}) {
        SCOPED_TRACE(c);
        decoder run(scramble(long_plain, c), 1, c);
        grid_point p[4];
        for (int i = 0; i < 1100; i++)
            ASSERT_EQ(next_element(run.d, p), ELEM_POINT) << "element " << i;
        EXPECT_EQ(next_element(run.d, p), ELEM_END);
        EXPECT_EQ(run.d.status, 0);
    }
}

TEST(OutlineDecode, CodeTableGivesOneByteForEveryBitWithALeafRoot)
{
    decoder dec({0xA5}, 3);
    const uint8_t node1[4] = {0x41, 0x42, 0, 0};
    std::copy(node1, node1 + 4, dec.d.code_table + 4);
    dec.d.code_nodes = 1;
    // A5 = 1010 0101 gives 42 41 42 41 41 42 41 42: a curve code (42) and three
    // pairs from one input byte; the eighth bit is the next code, with no data.
    grid_point p[4];
    ASSERT_EQ(next_element(dec.d, p), ELEM_CURVE);
    EXPECT_EQ(p[1].x, 0x41);
    EXPECT_EQ(p[1].y, 0x42);
    EXPECT_EQ(p[2].x, 0x82);
    EXPECT_EQ(p[2].y, 0x83);
    EXPECT_EQ(p[3].x, 0xC4);
    EXPECT_EQ(p[3].y, 0xC4);
    EXPECT_EQ(outline_data_left(dec.d), 0u);
    EXPECT_EQ(next_element(dec.d, p), ELEM_END);
    EXPECT_EQ(dec.d.status, ST_BAD_DATA) << "the curve 42 has no operands left";
}

// A unary code over the stream's bytes: the i-th distinct byte is i ones, then a
// zero (the last one without its zero), so codes run from 1 to well over 8 bits.
struct unary_code {
    bytes table;     // header and nodes
    bytes coded;     // the stream, coded
    bytes alphabet;  // the stream's bytes, in their order of first appearance

    std::string code_bits(const bytes& plain) const
    {
        size_t n = alphabet.size() - 1;
        std::string bits;
        for (uint8_t b : plain) {
            size_t i = size_t(std::find(alphabet.begin(), alphabet.end(), b) - alphabet.begin());
            bits += std::string(i, '1') + (i < n ? "0" : "");
        }
        return bits;
    }
    explicit unary_code(const bytes& plain)
    {
        for (uint8_t b : plain)
            if (std::find(alphabet.begin(), alphabet.end(), b) == alphabet.end())
                alphabet.push_back(b);
        size_t n = alphabet.size() - 1;  // nodes
        table.assign(4 + 4 * n, 0);
        table[0] = uint8_t(n);
        for (size_t k = 1; k <= n; k++) {
            uint8_t* node = &table[4 * k];
            node[0] = alphabet[k - 1];
            if (k < n)
                node[3] = uint8_t(k + 1);
            else
                node[1] = alphabet[n];
        }
        std::string bits = code_bits(plain);
        bits.resize((bits.size() + 7) / 8 * 8, '0');
        for (size_t i = 0; i < bits.size(); i += 8)
            coded.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    }
};

// A version-3 decoder over the coded stream takes the code's table, walked bit
// by bit or sped up by the lookup.
void load_code(decoder& dec, const unary_code& code, bool lookup)
{
    std::copy(code.table.begin(), code.table.end(), dec.d.code_table);
    dec.d.code_nodes = code.table[0];
    if (lookup)
        prepare_code_table(dec.d);
}

TEST(OutlineDecode, CodeLookupAgreesWithTheWalk)
{
    bytes plain = {0x00, 10, 20, 0x01, 5, 0, 0x01, 0, 5, 0x7F, 1, 2, 3, 4, 5, 6,
                   0x02, 7, 8, 9, 11, 12, 13, 0, 0, 0x90, 30, 40, 0xFF, 0xFF};
    unary_code code(plain);
    ASSERT_GT(code.table[0], 16) << "codes longer than 16 bits";
    std::string walked, looked_up;
    for (bool lookup : {false, true}) {
        decoder dec(code.coded, 3);
        load_code(dec, code, lookup);
        (lookup ? looked_up : walked) = dec.elements(40);
        EXPECT_EQ(dec.d.status, 0);
        EXPECT_EQ(outline_data_left(dec.d), 0u);
    }
    EXPECT_EQ(walked, "(10,20) (15,20) (15,25) C(15,25)(16,27)(19,31)(24,37) (31,45) "
                      "(40,56) (52,69) (30,40) E E");
    EXPECT_EQ(looked_up, walked);
}

TEST(OutlineDecode, DataLeftAfterTheEndCountsOnlyWhatTheCodesUsed)
{
    // Codes are decoded ahead of the elements; at the end mark, the data left
    // must be what a byte-by-byte decoder leaves: the bytes after the one that
    // holds the last bit of the final end mark's code.
    const bytes outline = {0x00, 1, 1, 0xFF, 0xFF};
    const struct {
        const char* name;
        bytes after;  // plain bytes coded after the outline
    } cases[] = {
        {"nothing after", {}},
        {"a few codes after", {0x00, 5, 5}},
        {"more than a chunk after", bytes(200, 0x00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes plain = outline;
        plain.insert(plain.end(), c.after.begin(), c.after.end());
        unary_code code(plain);
        size_t head_bits = code.code_bits(outline).size();  // under the whole stream's table
        uint32_t expected = uint32_t(code.coded.size() - (head_bits + 7) / 8);
        for (bool lookup : {false, true}) {
            decoder dec(code.coded, 3);
            load_code(dec, code, lookup);
            EXPECT_EQ(dec.elements(2), "(1,1) E");
            grid_point p[4];
            EXPECT_EQ(next_element(dec.d, p), ELEM_END);
            EXPECT_EQ(outline_data_left(dec.d), expected) << lookup;
            outline_end_check(dec.d);
            EXPECT_EQ(dec.d.status, expected ? ST_BAD_DATA : 0) << lookup;
        }
    }
}

struct bad_table_case {
    const char* name;
    bytes nodes;  // from node 1
};

TEST(OutlineDecode, CyclesAndDanglingNodesInTheCodeTableStop)
{
    const bad_table_case cases[] = {
        {"node 1 leads back to itself", {0, 0, 1, 1}},
        {"two nodes in a ring", {0, 0, 2, 2, 0, 0, 1, 1}},
        {"child beyond the table", {0, 0, 2, 2}},
    };
    for (const bad_table_case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder dec(bytes(300, 0x00), 3);
        std::copy(c.nodes.begin(), c.nodes.end(), dec.d.code_table + 4);
        dec.d.code_nodes = uint8_t(c.nodes.size() / 4);
        EXPECT_EQ(dec.elements(), "E");
        EXPECT_EQ(dec.d.status, ST_BAD_DATA);
        EXPECT_GT(outline_data_left(dec.d), 250u) << "stopped, not read on";
    }
}

TEST(OutlineDecode, StreamsWithoutTheirEndStopAtTheirData)
{
    bytes open_run = {0x00, 1, 1, 0x02, 1, 1, 1, 1};
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        decoder dec(scramble(open_run, 0), version);
        EXPECT_EQ(dec.elements(), "(1,1) (2,2) (3,3) E");
        EXPECT_EQ(dec.d.status, ST_BAD_DATA);
        EXPECT_EQ(dec.d.reader.pos, open_run.size()) << "no byte beyond the data";
        grid_point p[4];
        EXPECT_EQ(next_element(dec.d, p), ELEM_END) << "and it stays ended";
    }
}

TEST(OutlineDecode, ReaderFailureEndsTheUnpack)
{
    decoder dec(scramble({0x00, 1, 1}, 0), 1);
    dec.d.reader.size = dec.d.reader.valid;  // the next byte needs a read of fd -1
    dec.d.data_left = 10;
    EXPECT_EQ(dec.elements(), "(1,1) F");
    EXPECT_EQ(dec.d.status, ST_IO_ERROR);
}

}  // namespace
