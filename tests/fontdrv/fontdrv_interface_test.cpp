// The request interface: install check, service codes, the checks of unpack in
// their order, bitmap layout and clearing, and the stream service.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "driver_session.h"
#include "pz_writer.h"

namespace {

// A version-1 font of three characters: an empty one, a triangle, a square.
std::string three_char_font()
{
    pz_font f;
    f.design_width = 16;
    f.design_height = 16;
    // Their order fixes the indexes the tests use: 0 empty, 1 triangle, 2 square, so 3 is the
    // first one out of range.
    f.chars = {pz_char{{0xFF}}, pz_char{polygons({{{0, 0}, {8, 2}, {0, 4}}})},
               pz_char{polygons({{{1, 1}, {6, 1}, {6, 6}, {1, 6}}})}};
    return write_temp(pz_image(f), "three.pz");
}

TEST(Entry, InstallCheckAnswersOneAndChangesNothing)
{
    fontdrv_request q = make_request(FD_INSTALL_CHECK);
    q.width = 7;
    q.flags = 3;
    fontdrv_request before = q;
    EXPECT_EQ(fontdrv_entry(q), 1);
    EXPECT_EQ(q.status, 1);
    // The status is the one field allowed to change; putting it back lets the whole record be
    // compared with the copy.
    q.status = before.status;
    EXPECT_EQ(std::memcmp(&q, &before, sizeof q), 0);
}

TEST(Entry, UnknownServicesAreNotOffered)
{
    for (int service : {6, 7, 100, 200, 254}) {
        fontdrv_request q = make_request(uint8_t(service));
        EXPECT_EQ(fontdrv_entry(q), ST_UNSUPPORTED) << service;
        EXPECT_EQ(q.status, ST_UNSUPPORTED);
    }
}

TEST(Entry, ServicesNeedAnOpenFont)
{
    driver_session s;
    EXPECT_EQ(s.unpack(0, 5, 5), ST_NOT_OPEN);
    // The index and the size are wrong here as well, so this shows that the open check comes
    // before both.
    EXPECT_EQ(s.unpack(-1, 0, 0), ST_NOT_OPEN) << "only the first failing check shows";
    EXPECT_EQ(s.close(), ST_NOT_OPEN);
    EXPECT_EQ(s.rotate(0, 32767, 5, 5), ST_NOT_OPEN);
}

struct check_case {
    int char_index, width, height;
    uint16_t status;
};

TEST(Entry, UnpackChecksRunInOrderAndLeaveTheBitmapUntouched)
{
    // The row with index 3 and size 0 x 0 breaks two rules and must report the index. The last row
    // is a valid request, which shows that the refusals come from the values and not from the
    // setup.
    const check_case cases[] = {
        {3, 5, 5, ST_CHAR_RANGE},  {-1, 5, 5, ST_CHAR_RANGE}, {3, 0, 0, ST_CHAR_RANGE},
        {0, 0, 5, ST_BAD_SIZE},    {0, 5, -2, ST_BAD_SIZE},   {2, -32768, 1, ST_BAD_SIZE},
        {2, 5, 5, 0},
    };
    driver_session s;
    ASSERT_EQ(s.open(three_char_font()), 0);
    for (const check_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.char_index << " " << c.width << "x" << c.height);
        // The test fills the request itself, since driver_session::unpack would size its buffer
        // from the bad dimensions. 64 bytes are ample for the valid 5 x 5 request, which needs 5.
        std::vector<uint8_t> bitmap(64, 0xAA);
        fontdrv_request q = make_request(FD_UNPACK);
        q.char_index = int16_t(c.char_index);
        q.width = int16_t(c.width);
        q.height = int16_t(c.height);
        q.bitmap = bitmap.data();
        q.work_area = s.work.data();
        EXPECT_EQ(fontdrv_entry(q), c.status);
        // A successful unpack writes the bitmap, so the fill pattern must survive only where a
        // status came back.
        if (c.status) {
            EXPECT_EQ(bitmap, std::vector<uint8_t>(64, 0xAA));
        }
    }
}

TEST(Entry, MissingBuffersAreRefused)
{
    driver_session s;
    ASSERT_EQ(s.open(three_char_font()), 0);
    fontdrv_request q = make_request(FD_UNPACK);
    q.char_index = 1;
    q.width = q.height = 8;
    q.work_area = s.work.data();
    // make_request left the bitmap pointer null, while the work area is set, so just one buffer is
    // absent at a time.
    EXPECT_EQ(fontdrv_entry(q), ST_BAD_SIZE) << "no bitmap";
    uint8_t bitmap[8];
    q.bitmap = bitmap;
    q.work_area = nullptr;
    EXPECT_EQ(fontdrv_entry(q), ST_WORK_FULL) << "no work area";
}

TEST(Entry, BitmapRowsFollowTranspose)
{
    driver_session s;
    ASSERT_EQ(s.open(three_char_font()), 0);
    // The buffers are exactly as large as the layout says (AddressSanitizer
    // catches any byte beyond), and every byte is cleared.
    EXPECT_EQ(s.unpack(0, 13, 5), 0);
    // 13 columns need 2 bytes a row; transposed, the 5 columns fit in 1 byte but there are 13
    // rows.
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(5 * 2, 0));
    EXPECT_EQ(s.unpack(0, 13, 5, 1), 0);
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(13 * 1, 0));
}

TEST(Entry, EmptyCharacterAndItsLengthCheck)
{
    pz_font f;
    // The second character has one byte more than the first, and that byte is what its length
    // check must notice.
    f.chars = {pz_char{{0xFF}}, pz_char{{0xFF, 0xFF}}};
    driver_session s;
    ASSERT_EQ(s.open(write_temp(pz_image(f), "empty.pz")), 0);
    EXPECT_EQ(s.unpack(0, 9, 9), 0) << "no contour: the end of the character";
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(18, 0));
    EXPECT_EQ(s.unpack(1, 9, 9), ST_BAD_DATA) << "one byte left over";
    // The fill of 0xAA is gone despite the error, so the bitmap is cleared before the leftover
    // byte is reported.
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(18, 0));
}

TEST(Entry, OpenWhileOpenClosesTheEarlierFile)
{
    // fcntl with F_GETFD fails on a descriptor that is not open, so this counts the open ones
    // among the first 1024.
    auto count_fds = [] {
        int n = 0;
        for (int fd = 0; fd < 1024; fd++)
            n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    std::string path = three_char_font();
    driver_session s;
    ASSERT_EQ(s.open(path), 0);
    // The baseline is taken with one font open. If each further open kept the earlier file, the
    // count would be 5 higher after the loop.
    int open_fds = count_fds();
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(s.open(path), 0);
    EXPECT_EQ(count_fds(), open_fds);
    EXPECT_EQ(s.unpack(2, 16, 16), 0);
    EXPECT_EQ(s.close(), 0);
    // One descriptor fewer than the baseline shows that close gives back the file held by the last
    // open.
    EXPECT_EQ(count_fds(), open_fds - 1);
}

// Service 3 reads a version-0 character from the caller's own file and buffer.
class StreamService : public testing::Test {
protected:
    void SetUp() override
    {
        pz_font f;
        f.version = 0;
        f.design_width = 4;
        f.design_height = 2;
        // Character 1: black 3, white 1, white 2, black 2 (dyn_f 5, black first).
        f.chars = {pz_char{{0x40}, 5, true}, pz_char{{0x33, 0x22}, 5, true}};
        image = pz_image(f);
        path = write_temp(image, "stream.pz");
        fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The image fits in the 32-byte buffer, so this one read puts the whole file in memory as
        // block 0 and leaves the file at its end.
        ASSERT_EQ(::read(fd, buffer, sizeof buffer), ssize_t(image.size()));
        // Index entries take 4 bytes after an 8-byte header, so entry 1 starts at byte 12. Its
        // offset is stored low byte first and counts from the start of the file.
        data_offset = image[8 + 4] | image[8 + 5] << 8;  // entry 1
        sb = fontdrv_stream_block{4, 2, fd, buffer, 32, uint16_t(data_offset), 0,
                                  work, sizeof work, 0x0501, 2};
        q = make_request(FD_UNPACK_STREAM);
        // The request points at the fixture's own block, so a test can change sb after SetUp and
        // the next call sees it.
        q.stream_block = &sb;
        q.width = 4;
        q.height = 2;
        q.bitmap = bitmap;
    }
    // The descriptor belongs to the caller of the service, so the fixture closes it itself.
    void TearDown() override { ::close(fd); }

    bytes image;
    std::string path;
    int fd = -1;
    uint8_t buffer[32] = {};
    uint8_t work[256] = {};
    uint8_t bitmap[2] = {0xAA, 0xAA};
    int data_offset = 0;
    fontdrv_stream_block sb{};
    fontdrv_request q{};
};

TEST_F(StreamService, RendersAsServiceOneAndMovesPastTheData)
{
    ASSERT_EQ(image.size(), 8u + 12u + 3u);
    EXPECT_EQ(fontdrv_entry(q), 0);
    EXPECT_EQ(picture_of(bitmap, 4, 2), (art{"###.", "..##"}));
    // The position ends just behind the 2 data bytes; the block number stays 0 because no further
    // block had to be read.
    EXPECT_EQ(sb.buffer_pos, data_offset + 2);
    EXPECT_EQ(sb.buffer_block, 0);
    // The same file goes through open and unpack, so both services must draw character 1 alike.
    driver_session s;
    ASSERT_EQ(s.open(path), 0);
    EXPECT_EQ(s.unpack(1, 4, 2), 0);
    EXPECT_EQ(s.picture(), picture_of(bitmap, 4, 2));
}

TEST_F(StreamService, LeavesTheOpenFontAlone)
{
    driver_session s;
    ASSERT_EQ(s.open(three_char_font()), 0);
    ASSERT_EQ(s.unpack(2, 8, 8), 0);
    art square = s.picture();
    // The stream call comes between two unpacks of the same character. An equal picture and a
    // close that returns 0 show that the session's font stayed open and in use.
    EXPECT_EQ(fontdrv_entry(q), 0);
    EXPECT_EQ(s.unpack(2, 8, 8), 0);
    EXPECT_EQ(s.picture(), square);
    EXPECT_EQ(s.close(), 0);
}

TEST_F(StreamService, DataAcrossTheCallersBlocksIsRead)
{
    // Two-byte blocks: the caller holds the block with the data's first byte and
    // the file stands just past it; the second byte comes with the next block.
    ASSERT_EQ(data_offset % 2, 1);
    sb.buffer_size = 2;
    // With the data at offset 21, the block is 21 / 2 = 10, holding bytes 20 and 21, and position
    // 1 in it is the first data byte.
    sb.buffer_block = data_offset / 2;
    sb.buffer_pos = 1;
    std::memcpy(buffer, &image[size_t(data_offset - 1)], 2);
    // Moves the file to byte 22, the start of block 11, where the second data byte is read from.
    // SetUp had left the file at its end.
    ASSERT_EQ(lseek(fd, data_offset + 1, SEEK_SET), data_offset + 1);
    EXPECT_EQ(fontdrv_entry(q), 0);
    EXPECT_EQ(picture_of(bitmap, 4, 2), (art{"###.", "..##"}));
    // The data ends before byte 23, which is position 1 of block 11.
    EXPECT_EQ(sb.buffer_block, (data_offset + 2) / 2);
    EXPECT_EQ(sb.buffer_pos, 1);
}

TEST_F(StreamService, ChecksItsBlock)
{
    // Restoring this copy between the checks keeps one broken field from hiding the next.
    fontdrv_stream_block good = sb;
    sb.design_width = 0;
    EXPECT_EQ(fontdrv_entry(q), ST_BAD_SIZE);
    sb = good;
    sb.file_handle = -1;
    EXPECT_EQ(fontdrv_entry(q), ST_NOT_OPEN);
    sb = good;
    sb.work_size = 7;
    EXPECT_EQ(fontdrv_entry(q), ST_WORK_FULL);
    sb = good;
    q.height = 0;
    EXPECT_EQ(fontdrv_entry(q), ST_BAD_SIZE);
    // The height is still 0 from the check above, yet the status is ST_NOT_OPEN, so the absent
    // block is noticed before the size.
    q.stream_block = nullptr;
    EXPECT_EQ(fontdrv_entry(q), ST_NOT_OPEN);
}

TEST_F(StreamService, DataThatEndsEarlyIsBadData)
{
    // The second byte is still in the buffer, but the length says it is not part of the character.
    // The first row is already drawn when the data runs out, and the second stays cleared.
    sb.data_length = 1;
    EXPECT_EQ(fontdrv_entry(q), ST_BAD_DATA);
    EXPECT_EQ(picture_of(bitmap, 4, 2), (art{"###.", "...."}));
}

}  // namespace

namespace {

TEST(Entry, BitmapsBeyond64KilobytesAreWhole)
{
    pz_font outline;
    outline.design_width = outline.design_height = 16;
    outline.chars = {pz_char{polygons({{{0, 0}, {15, 0}, {15, 15}, {0, 15}}})}};
    pz_font bitmap;
    bitmap.version = 0;
    bitmap.design_width = bitmap.design_height = 4;
    bitmap.chars = {pz_char{{0x90, 0x00}, 14}};  // raw: #... on the top row
    driver_session s;
    ASSERT_EQ(s.open(write_temp(pz_image(outline), "big.pz")), 0);
    // 150 x 900 = 135000 bytes, more than twice what a 16-bit offset can reach.
    ASSERT_EQ(s.unpack(0, 1200, 900), 0);  // 150 x 900 bytes
    // Corner 15 of the 16-unit grid lands on column 15 x 1200 / 16 = 1125, row 843.
    art square(844, std::string(1126, '#') + std::string(74, '.'));
    // Corner row 843 is the last black one, so the 56 rows from 844 to 899 are white.
    square.resize(900, std::string(1200, '.'));
    EXPECT_TRUE(s.picture() == square);
    ASSERT_EQ(s.open(write_temp(pz_image(bitmap), "bigbits.pz")), 0);
    for (int flags : {0, 6}) {
        ASSERT_EQ(s.unpack(0, 800, 800, flags), 0);  // 100 x 800 bytes
        art p = s.picture();
        EXPECT_EQ(p[799], std::string(800, '.')) << flags;
        // Each design pixel becomes 800 / 4 = 200 pixels wide, so columns 0 to 199 are black and
        // column 200 is white. The row looked at depends on the flags.
        EXPECT_EQ(p[flags ? 0 : 199].substr(0, 201), std::string(200, '#') + ".") << flags;
    }
}

TEST(Entry, RoomForTheIntermediateKeepsTheTwoStepEnlargement)
{
    // A 9 x 2 bitmap character enlarged to 10 x 3 passes through a column-enlarged
    // intermediate of ((3 + 7) / 8) x 9 = 9 bytes, more than the 6 bytes of the
    // result. Given that room, the result is the exact transpose of the
    // transposed request (which has room of its own); without it, one pass.
    pz_font f;
    f.version = 0;
    f.design_width = 9;
    f.design_height = 2;
    f.chars = {pz_char{{0x67, 0xC6, 0x40}, 14}};  // raw: .##..###. / #...##..#
    driver_session s;
    ASSERT_EQ(s.open(write_temp(pz_image(f), "steps.pz")), 0);
    // Flags 7 adds the transpose bit to 6, so this picture has 3 columns and 10 rows, and its row
    // and column must be exchanged before comparing.
    ASSERT_EQ(s.unpack(0, 10, 3, 7), 0);
    art transposed = s.picture();
    art expected(3, std::string(10, '.'));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 10; c++)
            expected[r][c] = transposed[c][r];
    ASSERT_EQ(s.unpack(0, 10, 3, 6, -1, 9), 0);
    // The result takes 2 bytes x 3 rows = 6 bytes; the other 3 were room for the intermediate.
    s.bitmap.resize(6);
    EXPECT_EQ(s.picture(), (art{".##..#####", "#...##..##", "#...#...##"}));
    EXPECT_EQ(s.picture(), expected);
    // With no room given, the request's bitmap size is 0 and the picture must differ, which proves
    // that the room had an effect.
    ASSERT_EQ(s.unpack(0, 10, 3, 6), 0);
    EXPECT_NE(s.picture(), expected);
}

struct absurd_case {
    const char* name;
    pz_font font;
    int width, height, flags;
    uint16_t status;
};

// Builds a font with a single character, index 0, so a case needs to name only its version, design
// size and data.
pz_font absurd(int version, int w, int h, bytes data, int dyn_f = 0)
{
    pz_font f;
    f.version = version;
    f.design_width = w;
    f.design_height = h;
    f.chars = {pz_char{data, dyn_f, true}};
    return f;
}

TEST(Entry, AbsurdSizesEndInAStatus)
{
    // The bitmap designs of 30000 and 32767 units a side have far too little data and must end in
    // ST_BAD_DATA. The 1 x 32767 request runs out of work area as it stands but succeeds with
    // flags 1, where it becomes a single row of 32767 columns.
    const absurd_case cases[] = {
        {"huge bitmap design, one byte", absurd(0, 30000, 30000, {0x11}, 5), 40, 40, 6, ST_BAD_DATA},
        {"huge bitmap design, raw", absurd(0, 32767, 32767, {0xFF, 0xFF}, 14), 3, 3, 0,
         ST_BAD_DATA},
        {"wide and flat request", absurd(1, 256, 256, polygons({{{0, 0}, {255, 255}, {0, 255}}})),
         32767, 1, 0, 0},
        {"tall and thin request: a list per row", absurd(1, 256, 256, polygons({{{0, 0}, {255, 255}, {0, 255}}})),
         1, 32767, 0, ST_WORK_FULL},
        {"tall and thin request, transposed", absurd(1, 256, 256, polygons({{{0, 0}, {255, 255}, {0, 255}}})),
         1, 32767, 1, 0},
        {"too many rows for the work area", absurd(3, 256, 256, polygons({{{0, 0}, {9, 9}}})), 8,
         20000, 0, ST_WORK_FULL},
        {"one unit design grid", absurd(2, 1, 1, polygons({{{0, 0}, {255, 255}, {0, 9}}})), 300,
         300, 1, 0},
        {"bitmap enlarged to the limit", absurd(0, 2, 2, {0x90}, 14), 32767, 3, 6, 0},
    };
    for (const absurd_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case keeps one case's buffers and open font out of the next; its
        // destructor closes the file.
        driver_session s;
        // The declared work size is 32768 instead of the default 65520, and the ST_WORK_FULL cases
        // are set against this smaller limit.
        ASSERT_EQ(s.open(write_temp(pz_image(c.font), "absurd.pz"), true, 32768), 0);
        EXPECT_EQ(s.unpack(0, c.width, c.height, c.flags), c.status);
    }
}

}  // namespace
