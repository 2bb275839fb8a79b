// Byte order, the checked input reader, and the forms of every command the
// rewriting writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dvi/dvi_io.h"
#include "dvi/output_capture.h"
#include "support/as_program.h"

namespace {

using bytes = std::vector<uint8_t>;

// Four bytes give a signed value, while shorter reads stay unsigned: FF FF FF FE is -2, yet its
// first byte alone is 255 and not -1.
TEST(BigEndian, FromBytes)
{
    const uint8_t ff_fe[] = {0xFF, 0xFF, 0xFF, 0xFE};
    const uint8_t five[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(from_big_endian(ff_fe, 4), -2);
    EXPECT_EQ(from_big_endian(ff_fe, 1), 255);
    EXPECT_EQ(from_big_endian(ff_fe, 2), 65535);
    EXPECT_EQ(from_big_endian(ff_fe, 3), 0xFFFFFF);
    EXPECT_EQ(from_big_endian(ff_fe, 0), 0);
    EXPECT_EQ(from_big_endian(five, 5), 0x02030405);  // only the last four count
}

// The low n bytes are kept and higher ones dropped without complaint, so 0x12345678 in three bytes
// becomes 34 56 78.
TEST(BigEndian, ToBytes)
{
    const struct {
        uint32_t value;
        int n;
        bytes expected;
    } cases[] = {{0x12345678, 4, {0x12, 0x34, 0x56, 0x78}},
                 {0x12345678, 3, {0x34, 0x56, 0x78}},
                 {0x12345678, 2, {0x56, 0x78}},
                 {0x12345678, 1, {0x78}},
                 {0xFFFFFFFE, 3, {0xFF, 0xFF, 0xFE}}};
    for (const auto& c : cases) {
        // The bytes are read through the returned pointer before the next conversion, and the test
        // does not free them.
        uint8_t* b = to_big_endian(c.value, c.n);
        EXPECT_EQ(bytes(b, b + c.n), c.expected) << std::hex << c.value << " n=" << c.n;
    }
}

// One writer call and the bytes it must produce.
struct form_case {
    std::string what;
    // Held as a call to make later, so the same table can be run under either pass.
    std::function<void()> write;
    bytes expected;
};

// The letters repeat only every 26 places, so a byte lost or shifted inside a long special changes
// the comparison.
std::string text_of(size_t n)
{
    std::string s(n, 'a');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// The head is taken by value and holds the opcode and length bytes; the text is appended to that
// copy.
bytes with_text(bytes head, const std::string& s)
{
    head.insert(head.end(), s.begin(), s.end());
    return head;
}

bytes font_def_bytes(bytes head)
{
    // checksum 0x01020304, s 655360, d 0x00A00000, area 0, name "f"
    bytes tail = {1, 2, 3, 4, 0, 10, 0, 0, 0, 0xA0, 0, 0, 0, 1, 'f'};
    // The tail is the part that does not depend on the font number: 655360 is 0x000A0000, hence 0,
    // 10, 0, 0, and the last three bytes are area length 0, name length 1 and the name.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<form_case> form_cases()
{
    // Static because the lambdas call c_str() after this function has returned; ordinary locals
    // would be gone by then.
    static const std::string t255 = text_of(255), t256 = text_of(256), t65519 = text_of(65519);
    // Captures k by value, so the writer call still has its number when it runs later.
    auto def = [](font_number k) {
        return [k] { write_fnt_def(k, 0x01020304, 655360, 0xA00000, 0, 1, "f"); };
    };
    // The cases sit on both sides of each change of operand size. Negative numbers need the
    // four-byte form. Characters up to 127 and fonts up to 63 fit in the opcode itself (171 + 63 =
    // 234), whereas put has no such form and spends two bytes even on 0.
    return {
        {"set 0", [] { write_set(0); }, {0}},
        {"set 127", [] { write_set(127); }, {127}},
        {"set 128", [] { write_set(128); }, {128, 128}},
        {"set 255", [] { write_set(255); }, {128, 255}},
        {"set 256", [] { write_set(256); }, {129, 1, 0}},
        {"set 65535", [] { write_set(65535); }, {129, 255, 255}},
        {"set 65536", [] { write_set(65536); }, {130, 1, 0, 0}},
        {"set 2^24", [] { write_set(0x1000000); }, {131, 1, 0, 0, 0}},
        {"set -1", [] { write_set(-1); }, {131, 255, 255, 255, 255}},
        {"put 0", [] { write_put(0); }, {133, 0}},
        {"put 255", [] { write_put(255); }, {133, 255}},
        {"put 256", [] { write_put(256); }, {134, 1, 0}},
        {"put 65536", [] { write_put(65536); }, {135, 1, 0, 0}},
        {"put -2", [] { write_put(-2); }, {136, 255, 255, 255, 254}},
        {"fnt 0", [] { write_fnt(0); }, {171}},
        {"fnt 63", [] { write_fnt(63); }, {234}},
        {"fnt 64", [] { write_fnt(64); }, {235, 64}},
        {"fnt 255", [] { write_fnt(255); }, {235, 255}},
        {"fnt 256", [] { write_fnt(256); }, {236, 1, 0}},
        {"fnt 65535", [] { write_fnt(65535); }, {236, 255, 255}},
        {"fnt 65536", [] { write_fnt(65536); }, {237, 1, 0, 0}},
        {"fnt -1", [] { write_fnt(-1); }, {238, 255, 255, 255, 255}},
        {"fnt 2^31-1", [] { write_fnt(0x7FFFFFFF); }, {238, 0x7F, 255, 255, 255}},
        {"xxx 0", [] { write_xxx(""); }, {239, 0}},
        {"xxx 255", [] { write_xxx(t255.c_str()); }, with_text({239, 255}, t255)},
        {"xxx 256", [] { write_xxx(t256.c_str()); }, with_text({240, 1, 0}, t256)},
        {"xxx 65519", [] { write_xxx(t65519.c_str()); }, with_text({240, 0xFF, 0xEF}, t65519)},
        {"fnt_def 0", def(0), font_def_bytes({243, 0})},
        {"fnt_def 255", def(255), font_def_bytes({243, 255})},
        {"fnt_def 256", def(256), font_def_bytes({244, 1, 0})},
        {"fnt_def 65536", def(65536), font_def_bytes({245, 1, 0, 0})},
        {"fnt_def -1", def(-1), font_def_bytes({246, 255, 255, 255, 255})},
        {"byte", [] { write_byte(141); }, {141}},
        {"be 3", [] { write_be(-3, 3); }, {255, 255, 253}},
    };
}

TEST(Writers, ShortestFormOfEachCommand)
{
    output_capture out;
    for (const form_case& c : form_cases()) {
        c.write();
        // Taking the output must also empty it: the second case expects {127}, not {0, 127}.
        EXPECT_EQ(out.take(), c.expected) << c.what;
    }
}

TEST(Writers, NothingIsWrittenInTheFirstPass)
{
    output_capture out;
    // The table is the one that yields bytes in the test above, so the pass number alone has to
    // silence the writers.
    set_pass(0);
    for (const form_case& c : form_cases())
        c.write();
    const uint8_t b[3] = {1, 2, 3};
    // The raw writer has no row in the table and is tried separately.
    write_bytes(b, 3);
    EXPECT_TRUE(out.take().empty());
}

TEST(Writers, FontSelectionBecomesCurrentOutputFont)
{
    output_capture out;
    // These numbers use different forms: 5 is in the opcode, 300 takes two bytes, 70000 three and
    // -1 four. The recorded font must be the full number in each case.
    for (font_number k : {font_number(5), font_number(300), font_number(-1), font_number(70000)}) {
        write_fnt(k);
        EXPECT_EQ(dvi_io.cur_out_font, k);
    }
    // The current output font lives in the shared dvi_io and would otherwise stay at 70000 for
    // whatever runs next.
    forget_output_font();
}

// An input file of n bytes 0, 1, 2, ... (mod 251).
class InputFile : public testing::Test {
protected:
    // The byte at position p is p mod 251, so a value read back shows where it came from. 251 is
    // odd and prime, so the pattern does not line up with blocks whose size is a power of two.
    void open_input(size_t n)
    {
        FILE* f = tmpfile();
        for (size_t i = 0; i < n; i++)
            putc(static_cast<int>(i % 251), f);
        // Besides going back to the start, a repositioning call is required between writing and
        // reading on the same stream.
        rewind(f);
        attach_input(f);
    }
    void TearDown() override
    {
        // Closing comes first because detaching discards the pointer; detaching then keeps dvi_io
        // from holding a closed stream.
        if (dvi_io.in != nullptr)
            fclose(dvi_io.in);
        attach_input(nullptr);
    }
    output_capture out;
};

TEST_F(InputFile, CopiesLargeCountsInChunks)
{
    // Two full buffers and a remainder of five bytes, so the copy has to loop and finish with a
    // short chunk. The file has one byte more, which the last check reads.
    const size_t n = 2 * DVI_BUFFER_SIZE + 5;
    open_input(n + 1);
    copy_bytes(0);
    EXPECT_EQ(input_position(), 0);
    copy_bytes(static_cast<uint32_t>(n));
    bytes copied = out.take();
    // Stops here on a wrong size, since the loop below indexes n elements.
    ASSERT_EQ(copied.size(), n);
    for (size_t i = 0; i < n; i++)
        ASSERT_EQ(copied[i], i % 251) << "at " << i;
    EXPECT_EQ(read_be(1), static_cast<int32_t>(n % 251));
}

TEST_F(InputFile, FirstPassReadsWithoutWriting)
{
    open_input(100);
    set_pass(0);
    copy_bytes(70);
    EXPECT_EQ(input_position(), 70);
    // The copy moved the input on by 70 bytes although nothing was written, so the next three
    // bytes are 70, 71 and 72.
    EXPECT_EQ(read_be(3), (70 << 16) | (71 << 8) | 72);
    EXPECT_TRUE(out.take().empty());
}

// Skips that end inside the current input block, on its last byte or beyond
// it, each followed by a read of the next byte; the last read takes the last
// byte of the file.
TEST_F(InputFile, SkipsAndReadsAcrossBlocks)
{
    const long block = IO_BLOCK_SIZE;
    open_input(static_cast<size_t>(3 * block + 10));
    struct step {
        uint32_t skip;
        long position;  // after the skip
    };
    // Each read takes one byte, so a position is the previous one plus 1 plus the skip: after
    // reading at block - 1, a skip of 1 lands on block + 1. The last step reaches 3 * block + 9,
    // the final byte.
    const step steps[] = {
        {0, 0},
        {uint32_t(block - 2), block - 1},
        {1, block + 1},
        {5, block + 7},
        {uint32_t(2 * block - 7), 3 * block + 1},
        {7, 3 * block + 9},
    };
    for (const step& s : steps) {
        skip_input(s.skip);
        EXPECT_EQ(input_position(), s.position);
        EXPECT_EQ(read_be(1), static_cast<int32_t>(s.position % 251)) << s.position;
    }
    // Going back from the end of the file, the two-byte read takes the last byte of the first
    // block and the first byte of the second.
    ASSERT_TRUE(seek_input(block - 1));
    EXPECT_EQ(read_be(2), static_cast<int32_t>((((block - 1) % 251) << 8) | (block % 251)));
}

TEST_F(InputFile, EndOfInputIsFatal)
{
    // The anchors make the message the whole of the error output; only the part between the
    // exclamation mark and the colon may vary.
    const char* message = "^Unexpected end of the input file \\(no post_post\\)! [^\n]*: the file ends before its postamble\n$";
    open_input(3);
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test
    // program. Four bytes are one more than the file holds.
    EXPECT_EXIT(as_program([&] { read_be(4); }), testing::ExitedWithCode(1), message);
    EXPECT_EXIT(as_program([&] { copy_bytes(4); }), testing::ExitedWithCode(1), message);
    EXPECT_EXIT(
        as_program([&] {
            uint8_t b[3];
            // Takes the file to its exact end, so the next read has not a single byte left.
            read_input(b, 3);
            read_input(b, 1);
        }),
        testing::ExitedWithCode(1), message);
    // A skip past the end succeeds like the seek it stands for; the next read fails.
    EXPECT_EXIT(
        as_program([&] {
            skip_input(IO_BLOCK_SIZE + 5);
            read_be(1);
        }),
        testing::ExitedWithCode(1), message);
}

}  // namespace
