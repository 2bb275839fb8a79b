// The file container: header checks, the index with and without an index area,
// locating a character, the block reader, and files that lie about themselves.
#include <gtest/gtest.h>

#include <fstream>

#include "driver_session.h"
#include "driver_state.h"
#include "pz_writer.h"

namespace {

// Both helpers store the low byte first and drop what does not fit, so a negative int goes out as
// two's complement: le16(-1) gives FF FF, which is how the header cases below get negative fields.
bytes le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }
bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 4 x 2 bitmap character, all black: one run of 8 (dyn_f 5: nibbles 6, 2).
pz_char black_4x2() { return pz_char{{0x62}, 5, true}; }

// Each character is a single data byte, so the image is an 8-byte header, count + 1 index entries
// of 4 bytes and count bytes of data.
pz_font v0_font(int first_char, int count)
{
    pz_font f;
    f.version = 0;
    f.first_char = first_char;
    f.design_width = 4;
    f.design_height = 2;
    f.chars.assign(size_t(count), black_4x2());
    return f;
}

TEST(Container, VersionZeroHeaderGivesTheCharacterRange)
{
    bytes image = pz_image(v0_font(5, 5));
    ASSERT_EQ(bytes(image.begin(), image.begin() + 4), (bytes{0x05, 0x00, 0x09, 0x00}));
    driver_session s;
    ASSERT_EQ(s.open(write_temp(image, "v0range.pz")), 0);
    // Five characters need six entries, 6 x 4 = 24 bytes, so the index fills bytes 8 to 31 of the
    // file and must reach the index area unchanged.
    EXPECT_EQ(bytes(s.index.begin(), s.index.begin() + 24), bytes(image.begin() + 8, image.begin() + 32))
        << "six entries at offset 8";
    // Characters are addressed from 0, not by their code: 4 is code 9, the last one, and 5 is
    // refused even though 5 is the font's first code.
    EXPECT_EQ(s.unpack(4, 4, 2), 0);
    EXPECT_EQ(s.picture(), (art{"####", "####"}));
    EXPECT_EQ(s.unpack(5, 4, 2), ST_CHAR_RANGE);
}

TEST(Container, OneCharacterFile)
{
    driver_session s;
    ASSERT_EQ(s.open(write_temp(pz_image(v0_font(7, 1)), "one.pz")), 0);
    EXPECT_EQ(s.unpack(0, 4, 2), 0);
    EXPECT_EQ(s.unpack(1, 4, 2), ST_CHAR_RANGE);
}

struct header_case {
    const char* name;
    bytes image;
};

TEST(Container, BadHeadersAreRefusedAndTheFileClosed)
{
    const bytes dims = cat({le16(16), le16(16)});
    const header_case cases[] = {
        {"version 4", cat({{0xFD, 0xFD, 0x04, 0x00}, le16(0), le16(0), dims})},
        {"negative first word not the magic", cat({{0xFE, 0xFF}, le16(0), dims})},
        {"version 0", cat({{0xFD, 0xFD, 0x00, 0x00}, le16(0), le16(0), dims})},
        {"negative first_char", cat({{0xFD, 0xFD, 0x01, 0x00}, le16(-1), le16(3), dims})},
        {"last below first", cat({le16(9), le16(8), dims})},
        {"design width 0", cat({le16(0), le16(0), le16(0), le16(16)})},
        {"negative design height", cat({{0xFD, 0xFD, 0x02, 0x00}, le16(0), le16(0), le16(16),
                                        le16(-16), le16(10), le16(0)})},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes image = c.image;
        image.resize(image.size() + 64, 0);  // room for an index: only the header is bad
        driver_session s;
        EXPECT_EQ(s.open(write_temp(image, "bad.pz")), ST_BAD_HEADER);
        // A refused open must leave nothing usable behind, so unpack answers as if no open had
        // been tried.
        EXPECT_EQ(s.unpack(0, 4, 4), ST_NOT_OPEN);
    }
}

TEST(Container, FilesEndingInsideHeaderIndexOrTableAreBadHeaders)
{
    pz_font v3;
    v3.version = 3;
    v3.code_table = {1, 0, 0, 0, 0xFF, 0xFF, 0, 0};  // every bit decodes to FF
    v3.chars = {pz_char{{0x00}}};
    pz_font v1;
    v1.chars = {pz_char{{0xFF}}};
    for (const pz_font& f : {v0_font(0, 2), v1, v3}) {
        bytes image = pz_image(f);
        // Characters of one font have data of equal length here, so this is the size of what
        // precedes the data: 22 - 2 = 20 bytes for version 0, 21 - 1 = 20 for version 1, 29 - 1 =
        // 28 for version 3 with its 8-byte table. Each shorter prefix, the empty file included,
        // must be refused.
        size_t data = image.size() - f.chars.size() * f.chars[0].data.size();
        for (size_t n = 0; n < data; n++) {
            SCOPED_TRACE(testing::Message() << "version " << f.version << ", " << n << " bytes");
            driver_session s;
            EXPECT_EQ(s.open(write_temp(bytes(image.begin(), image.begin() + long(n)), "cut.pz")),
                      ST_BAD_HEADER);
        }
    }
}

TEST(Container, FailuresToOpenOrReadAreIoErrors)
{
    driver_session s;
    EXPECT_EQ(s.open(testing::TempDir() + "no_such_font.pz"), ST_IO_ERROR);
    EXPECT_EQ(s.open(testing::TempDir()), ST_IO_ERROR) << "a directory opens but cannot be read";
    EXPECT_EQ(s.unpack(0, 4, 4), ST_NOT_OPEN);
    fontdrv_request q = make_request(FD_OPEN);
    EXPECT_EQ(fontdrv_entry(q), ST_IO_ERROR) << "no name";
}

TEST(Container, IndexThatDoesNotFitTheIndexAreaIsRefused)
{
    std::string path = write_temp(pz_image(v0_font(0, 10)), "ten.pz");
    driver_session s;
    fontdrv_request q = make_request(FD_OPEN);
    q.file_name = path.c_str();
    q.work_size = 1000;
    q.index_area = s.index.data();
    q.index_entries = 10;  // 11 needed
    EXPECT_EQ(fontdrv_entry(q), ST_INDEX_FULL);
    EXPECT_EQ(s.unpack(0, 4, 2), ST_NOT_OPEN);
    // Exactly count + 1 is enough: the closing entry, which gives the last character's end, takes
    // a place like the others.
    q.index_entries = 11;
    EXPECT_EQ(fontdrv_entry(q), 0);
}

TEST(Container, VersionTwoRecordsHaveFixedPlaces)
{
    pz_font f;
    f.version = 2;
    f.design_width = 8;
    f.design_height = 8;
    f.record_size = 100;
    // Character i is a vertical line in column i, so the picture shows which record was read.
    for (int i = 0; i < 4; i++)
        f.chars.push_back(pz_char{polygons({{{i, 0}, {i, 7}}})});
    bytes image = pz_image(f);
    // Character 3's record at 16 + 3 x 100, written as plain scrambled bytes.
    EXPECT_EQ(image[316], scramble_byte(0x00, 3 % 17, 3 % 19));
    driver_session s;
    // The fill value makes a write to the index area visible.
    std::fill(s.index.begin(), s.index.end(), 0x5A);
    ASSERT_EQ(s.open(write_temp(image, "v2.pz")), 0);
    EXPECT_EQ(s.index, std::vector<uint8_t>(s.index.size(), 0x5A)) << "no index read";
    EXPECT_EQ(s.unpack(3, 8, 8), 0);
    EXPECT_EQ(s.picture(), art(8, "...#...."));
    EXPECT_EQ(s.unpack(4, 8, 8), ST_CHAR_RANGE);
}

TEST(Container, VersionTwoRecordsBeyond32MegabytesAreRefused)
{
    // 1024 records of 32768 bytes after the 16-byte header would end at 33554448, 16 bytes past 32
    // MB.
    bytes image = cat({{0xFD, 0xFD, 0x02, 0x00}, le16(0), le16(1023), le16(16), le16(16),
                       le16(32768), le16(0)});
    driver_session s;
    EXPECT_EQ(s.open(write_temp(image, "v2big.pz")), ST_BAD_HEADER);
    // Bytes 12 and 13 are the record size, now 0x7FF0 = 32752, so the records end at 33538064. The
    // file is still only a header, so open goes by the computed end and unpack finds the record
    // missing.
    image[12] = 0xF0;  // 1024 x 32752 + 16 bytes fit
    image[13] = 0x7F;
    EXPECT_EQ(s.open(write_temp(image, "v2big.pz")), 0);
    EXPECT_EQ(s.unpack(1023, 4, 4), ST_BAD_DATA) << "the record lies past the file's end";
}

// A version-1 file with entries 1000 and 1050: 50 bytes of data at offset 1000.
bytes fifty_byte_character(uint32_t end_entry)
{
    // The size is 4 + 21 x 2 + 4 = 50 bytes. The run holds steps of (1, 0), so from x = 0 it
    // blackens 22 pixels, x = 0 to 21; the two FF bytes close the contour and the stream.
    bytes stream = {0x00, 0, 0, 0x02};  // a point, then a run of 21 points and 00 00
    for (int i = 0; i < 21; i++)
        stream.insert(stream.end(), {1, 0});
    stream.insert(stream.end(), {0, 0, 0xFF, 0xFF});
    EXPECT_EQ(stream.size(), 50u);
    bytes image = cat({{0xFD, 0xFD, 0x01, 0x00}, le16(0), le16(0), le16(32), le16(32),
                       le32(1000), le32(end_entry)});
    image.resize(1000, 0);
    bytes data = scramble(stream, 0);
    image.insert(image.end(), data.begin(), data.end());
    // The zeros after the data keep the file from ending at 1050: with end entry 1051 the extra
    // byte exists, so the refusal comes from the entry's length and not from the end of the file.
    image.resize(1100, 0);
    return image;
}

TEST(Container, IndexEntriesGiveOffsetAndLength)
{
    driver_session s;
    ASSERT_EQ(s.open(write_temp(fifty_byte_character(1050), "fifty.pz")), 0);
    EXPECT_EQ(s.unpack(0, 32, 1), 0);
    EXPECT_EQ(s.picture(), art{"######################.........."});
    ASSERT_EQ(s.open(write_temp(fifty_byte_character(1051), "fifty.pz")), 0);
    EXPECT_EQ(s.unpack(0, 32, 1), ST_BAD_DATA) << "one byte left over";
    ASSERT_EQ(s.open(write_temp(fifty_byte_character(1049), "fifty.pz")), 0);
    EXPECT_EQ(s.unpack(0, 32, 1), ST_BAD_DATA) << "the data ends before the final EL_END";
}

TEST(Container, VersionZeroEntryCarriesOffsetPackingAndColour)
{
    // The first entry is 0x80000000 (black first) + 5 x 0x08000000 (dyn_f 5) + 1000, the offset.
    // The closing entry 1001 has no flags and makes the length 1.
    bytes image = cat({le16(0), le16(0), le16(4), le16(2), le32(0xA80003E8), le32(1001)});
    image.resize(1000, 0xEE);
    image.push_back(0x62);  // dyn_f 5: a black run of 8
    driver_session s;
    ASSERT_EQ(s.open(write_temp(image, "entry.pz")), 0);
    EXPECT_EQ(s.unpack(0, 4, 2), 0);
    EXPECT_EQ(s.picture(), (art{"####", "####"}));
}

TEST(Container, WithAndWithoutIndexAreaTheBitmapsAgree)
{
    pz_font v0 = v0_font(0, 3);
    v0.chars[1] = pz_char{{0x33, 0x22}, 5, true};
    v0.chars[2] = pz_char{{0xB4}, 14, false};
    v0.design_width = 4;
    pz_font v1, v3;
    v3.version = 3;
    // Versions 1 and 3 get the same three shapes: a triangle, a square with a triangular hole and
    // a diagonal line. pz_image scrambles them for version 1 and adds the identity code table for
    // version 3.
    for (pz_font* f : {&v1, &v3}) {
        f->design_width = f->design_height = 16;
        f->chars = {pz_char{polygons({{{0, 0}, {12, 3}, {0, 9}}})},
                    pz_char{polygons({{{2, 2}, {9, 2}, {9, 9}, {2, 9}}, {{4, 4}, {4, 6}, {6, 6}}})},
                    pz_char{polygons({{{0, 0}, {15, 15}}})}};
    }
    for (const pz_font& f : {v0, v1, v3}) {
        std::string path = write_temp(pz_image(f), "both.pz");
        for (int c = 0; c < 3; c++) {
            SCOPED_TRACE(testing::Message() << "version " << f.version << " char " << c);
            // Fresh sessions for each character keep one run from drawing on a block or index read
            // by another. The size 11 x 7 matches no design size, so scaling is part of the
            // comparison.
            driver_session a, b;
            ASSERT_EQ(a.open(path, true), 0);
            ASSERT_EQ(a.unpack(c, 11, 7), 0);
            art with_index = a.picture();
            ASSERT_EQ(b.open(path, false), 0);
            ASSERT_EQ(b.unpack(c, 11, 7), 0);
            EXPECT_EQ(b.picture(), with_index);
        }
    }
}

TEST(Container, VersionThreeWithoutNodesOpens)
{
    pz_font f;
    f.version = 3;
    // Four zero bytes are a table header with a node count of 0. Open accepts that; the failure
    // comes when unpack has to decode a character.
    f.code_table = {0, 0, 0, 0};
    f.chars = {pz_char{{0x12}}};
    bytes image = pz_image(f);
    ASSERT_EQ(image.size(), 12u + 8u + 4u + 1u);
    driver_session s;
    EXPECT_EQ(s.open(write_temp(image, "nonodes.pz")), 0);
    EXPECT_EQ(s.unpack(0, 4, 4), ST_BAD_DATA) << "nothing can be decoded";
}

TEST(Container, OffsetsOf32MegabytesAreRefused)
{
    // Only the closing entry reaches the limit, 0x02000000 = 32 MB. With an index area the entries
    // are checked at open; without one, open succeeds and the failure moves to unpack.
    bytes image = cat({{0xFD, 0xFD, 0x01, 0x00}, le16(0), le16(1), le16(16), le16(16),
                       le32(24), le32(25), le32(0x02000000)});
    image.push_back(0xFF);
    std::string path = write_temp(image, "far.pz");
    driver_session s;
    EXPECT_EQ(s.open(path), ST_BAD_HEADER) << "checked when the index is read";
    ASSERT_EQ(s.open(path, false), 0);
    EXPECT_EQ(s.unpack(0, 4, 4), ST_BAD_DATA) << "length 0x1FFFFE7 mod 65536 runs out";
    EXPECT_EQ(s.unpack(1, 4, 4), ST_BAD_DATA) << "the offset cannot be read";
}

TEST(Container, DataPastTheEndOfTheFileIsBadData)
{
    // Header and three entries take 24 bytes, so character 0 starts right after them and claims
    // data up to 100000, though only six bytes follow. Character 1 starts beyond the end
    // altogether.
    bytes image = cat({{0xFD, 0xFD, 0x01, 0x00}, le16(0), le16(1), le16(16), le16(16),
                       le32(24), le32(100000), le32(100010)});
    bytes data = scramble({0x00, 1, 1, 0x01, 3, 3}, 0);  // no end: the file ends first
    image.insert(image.end(), data.begin(), data.end());
    std::string path = write_temp(image, "short.pz");
    for (bool with_index : {true, false}) {
        driver_session s;
        ASSERT_EQ(s.open(path, with_index), 0);
        EXPECT_EQ(s.unpack(0, 16, 16), ST_BAD_DATA);
        EXPECT_EQ(s.unpack(1, 16, 16), ST_BAD_DATA);
    }
}

TEST(Container, EntriesReadWithoutIndexAreaNeedEightBytesOfWork)
{
    driver_session s;
    // Without an index area unpack needs the character's own entry and the next one, 2 x 4 = 8
    // bytes of work area. Seven bytes are enough for open but not for that.
    ASSERT_EQ(s.open(write_temp(pz_image(v0_font(0, 2)), "tiny.pz"), false, 7), 0);
    EXPECT_EQ(s.unpack(1, 4, 2), ST_WORK_FULL);
}

// The reader: a character in the block already held is taken from the buffer
// without reading the file again; a character elsewhere is read anew.
TEST(BlockReader, HeldBlockIsNotReadAgain)
{
    pz_font f;
    f.design_width = f.design_height = 8;
    bytes filler;  // empty runs "02 00 00" ... to past the end of block 0
    // The rounds give at least READ_BUFFER_SIZE + 88 bytes, whatever the division drops, so
    // character 1 runs past block 0 and reading it pushes that block out of the buffer.
    for (size_t i = 0; i < READ_BUFFER_SIZE / 3 + 30; i++)
        filler.insert(filler.end(), {0x02, 0, 0});
    filler.push_back(0xFF);
    f.chars = {pz_char{polygons({{{0, 0}, {3, 0}, {3, 3}, {0, 3}}})}, pz_char{filler}};
    std::string path = write_temp(pz_image(f), "blocks.pz");
    driver_session s;
    ASSERT_EQ(s.open(path), 0);
    ASSERT_EQ(s.unpack(0, 8, 8), 0);
    art square = s.picture();
    // Character 0 becomes a single point on disk, bytes of equal length.
    f.chars[0] = pz_char{polygons({{{5, 5}, {5, 5}, {5, 5}, {5, 5}}})};
    // Both shapes have four points, 4 x 3 + 2 = 14 bytes, so the offsets the session already holds
    // stay right. write_temp cuts and refills the same file instead of replacing it, so the open
    // session can see the new bytes.
    write_temp(pz_image(f), "blocks.pz");
    ASSERT_EQ(s.unpack(0, 8, 8), 0);
    EXPECT_EQ(s.picture(), square) << "block 0 still held";
    ASSERT_EQ(s.unpack(1, 8, 8), 0) << "data across two blocks";
    ASSERT_EQ(s.unpack(0, 8, 8), 0);
    EXPECT_EQ(s.picture()[5], ".....#..") << "block 0 read anew";
}

}  // namespace
