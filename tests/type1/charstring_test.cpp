// Charstrings, their encryption and the .pfb layout; t1disasm (t1utils), which
// decrypts and decodes Type 1 fonts on its own, reads the whole font back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>

#include "type1/charstring.h"
#include "type1/pfb_write.h"

namespace {

struct number_case {
    int32_t value;
    byte_string bytes;
};

// Every length class at its ends.
const number_case number_cases[] = {
    {0, {139}},
    {107, {246}},
    {-107, {32}},
    {108, {247, 0}},
    {1131, {250, 255}},
    {-108, {251, 0}},
    {-1131, {254, 255}},
    {1132, {255, 0, 0, 4, 108}},
    {-1132, {255, 255, 255, 251, 148}},
    {-2147483647 - 1, {255, 128, 0, 0, 0}},
};

TEST(Charstring, NumbersTakeTheirShortestForm)
{
    for (const number_case& c : number_cases) {
        byte_string out;
        cs_number(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

TEST(Charstring, EscapedCommandsTakeTwelveFirst)
{
    byte_string out;
    cs_command(out, CS_RMOVETO);
    cs_command(out, CS_SETCURRENTPOINT);
    EXPECT_EQ(out, (byte_string{21, 12, 33}));
}

// The eexec key on four zero bytes: the first cipher byte is the key's high
// byte (0xD9), and decryption gives the plain text back after the lead.
TEST(Charstring, EncryptionRoundTrips)
{
    byte_string plain = {'d', 'u', 'p', 0, 255, 17};
    byte_string cipher = type1_encrypt(plain, EEXEC_KEY, 4);
    ASSERT_EQ(cipher.size(), plain.size() + 4);
    EXPECT_EQ(cipher[0], 0xD9);
    EXPECT_EQ(type1_decrypt(cipher, EEXEC_KEY, 4), plain);
    EXPECT_NE(type1_decrypt(cipher, CHARSTRING_KEY, 4), plain);
}

// A charstring inside the eexec part, both encryptions in one pass and the key
// carried on past it: the same bytes as encrypting the charstring on its own
// and then the whole part, and the text after it decrypts again.
static byte_string joined(std::initializer_list<byte_string> parts)
{
    byte_string out;
    for (const byte_string& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Charstring, BothEncryptionsInOnePassMatchTwoPasses)
{
    const byte_string head = {'/', 'a', ' ', '9', ' ', 'R', 'D', ' '};
    const byte_string charstring = {139, 139, 13, 200, 21, 14};
    const byte_string tail = {' ', 'N', 'D', '\n'};
    const byte_string part = joined({head, type1_encrypt(charstring, CHARSTRING_KEY, LEN_IV), tail});
    const byte_string expected = type1_encrypt(part, EEXEC_KEY, 0);

    byte_string got = joined({head, byte_string(LEN_IV, 0), charstring, tail});
    uint16_t r = EEXEC_KEY;
    type1_encrypt_in_place(got.data(), head.size(), r);
    type1_encrypt_twice_in_place(got.data() + head.size(), LEN_IV + charstring.size(), CHARSTRING_KEY, r);
    type1_encrypt_in_place(got.data() + head.size() + LEN_IV + charstring.size(), tail.size(), r);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(type1_decrypt(got, EEXEC_KEY, 0), part);
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(Pfb, TOneDisasmReadsTheFontBack)
{
    pfb_font f;
    f.name = "tmp000-0000ABCD";
    f.units = 8000;
    f.bbox[0] = -10, f.bbox[1] = -20, f.bbox[2] = 1200, f.bbox[3] = 900;
    byte_string cs;
    for (int v : {0, 500})
        cs_number(cs, v);
    cs_command(cs, CS_HSBW);
    for (int v : {10, 20})
        cs_number(cs, v);
    cs_command(cs, CS_RMOVETO);
    for (int v : {1000, 0})
        cs_number(cs, v);
    cs_command(cs, CS_RLINETO);
    for (int v : {0, 300, -200, 400, -800, -700})
        cs_number(cs, v);
    cs_command(cs, CS_RRCURVETO);
    cs_command(cs, CS_CLOSEPATH);
    cs_command(cs, CS_ENDCHAR);
    f.glyphs.push_back({0, "uni4E00", cs});
    f.glyphs.push_back({77, "uni4E00.1", cs});
    byte_string image = make_pfb(f);
    ASSERT_GE(image.size(), 12u);
    EXPECT_EQ(image[0], 0x80);
    EXPECT_EQ(image[1], 1);
    EXPECT_EQ(image[image.size() - 2], 0x80);
    EXPECT_EQ(image.back(), 3);

    const std::string path = testing::TempDir() + "type1_test.pfb";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                               static_cast<std::streamsize>(image.size()));
    const std::string text = run("t1disasm " + path + " 2>&1");
    for (const char* want :
         {"/FontName /tmp000-0000ABCD def", "/FontMatrix [0.000125 0 0 0.000125 0 0] readonly def",
          "/FontBBox {-10 -20 1200 900} readonly def", "dup 0 /uni4E00 put", "dup 77 /uni4E00.1 put",
          "/CharStrings 3 dict dup begin", "/.notdef {\n\t0 0 hsbw\n\tendchar\n\t} ND",
          "/uni4E00 {\n\t0 500 hsbw\n\t10 20 rmoveto\n\t1000 0 rlineto\n\t0 300 -200 400 -800 -700 rrcurveto\n"
          "\tclosepath\n\tendchar\n\t} ND",
          "dup 0 {\n\t3 0 callothersubr\n\tpop\n\tpop\n\tsetcurrentpoint\n\treturn\n\t} NP",
          "mark currentfile closefile", "cleartomark"})
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n" << text;
    std::remove(path.c_str());
}

}  // namespace
