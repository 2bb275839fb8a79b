// The virtual fonts of the PDF route and the reading of the typefaces' Type 1
// fonts: the VF bytes as the format lays them out (vftovp reads them back),
// and a .pfb of make_pfb read back glyph by glyph.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tfm/vf_write.h"
#include "type1/pfb_read.h"
#include "type1/pfb_write.h"

namespace {

uint32_t be(const std::vector<uint8_t>& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

TEST(vf_write, preamble_definitions_packets_and_padding)
{
    vf_font f{0x12345678, 10u << 20, "molveran", {{"tmpf0s00", 0, 0x0C0000, 10u << 20}}, {}};
    f.chars.push_back({0, 0x0AAAAA, 0, 5, 0, 0});          // no moves: push fnt_num set pop
    f.chars.push_back({1, 0x0AAAAA, 0, 200, -1000, 2000});  // moves, a code above 127
    const std::vector<uint8_t> b = make_vf(f);
    ASSERT_GE(b.size(), 20u);
    EXPECT_EQ(b[0], 247);
    EXPECT_EQ(b[1], 202);
    ASSERT_EQ(b[2], 8);
    EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 11), "molveran");
    EXPECT_EQ(be(b, 11, 4), 0x12345678u);
    EXPECT_EQ(be(b, 15, 4), 10u << 20);
    size_t at = 19;
    EXPECT_EQ(b[at], 243);  // fnt_def1 0
    EXPECT_EQ(b[at + 1], 0);
    EXPECT_EQ(be(b, at + 6, 4), 0x0C0000u);   // the size
    EXPECT_EQ(be(b, at + 10, 4), 10u << 20);  // the design size
    EXPECT_EQ(b[at + 14], 0);
    ASSERT_EQ(b[at + 15], 8);
    at += 16 + 8;
    // short_char: pl cc tfm[3], then push fnt_num_0 5 pop
    const std::vector<uint8_t> first = {4, 0, 0x0A, 0xAA, 0xAA, 141, 171, 5, 142};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 9)), first);
    at += 9;
    // push right4 -1000 down4 2000 fnt_num_0 set1 200 pop: 15 bytes
    EXPECT_EQ(b[at], 15);
    EXPECT_EQ(b[at + 5], 141);
    EXPECT_EQ(b[at + 6], 146);
    EXPECT_EQ(static_cast<int32_t>(be(b, at + 7, 4)), -1000);
    EXPECT_EQ(b[at + 11], 160);
    EXPECT_EQ(be(b, at + 12, 4), 2000u);
    EXPECT_EQ(b[at + 16], 171);
    EXPECT_EQ(b[at + 17], 128);
    EXPECT_EQ(b[at + 18], 200);
    EXPECT_EQ(b[at + 19], 142);
    at += 20;
    ASSERT_LT(at, b.size());
    EXPECT_EQ(b.size() % 4, 0u);
    for (; at < b.size(); at++)
        EXPECT_EQ(b[at], 248);
}

// vftovp (TeX Live) must read the file back with its TFM file.
TEST(vf_write, vftovp_reads_it)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("vf_write_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    vf_font f{0, 10u << 20, "t", {{"cmr10", 0, 1u << 20, 10u << 20}}, {{65, 0x080000, 0, 65, 100, -100}}};
    const std::vector<uint8_t> b = make_vf(f);
    std::ofstream(dir / "t.vf", std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                        static_cast<std::streamsize>(b.size()));
    const std::string cmd = "cd " + dir.string() + " && kpsewhich cmr10.tfm >/dev/null && cp \"$(kpsewhich cmr10.tfm)\" t.tfm"
                            " && vftovp t.vf t.tfm t.vpl >out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream vpl(dir / "t.vpl");
    std::string text((std::istreambuf_iterator<char>(vpl)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0) << "vftovp failed";
    EXPECT_NE(text.find("(MAPFONT D 0"), std::string::npos) << text;
    EXPECT_NE(text.find("(FONTNAME cmr10)"), std::string::npos) << text;
    EXPECT_NE(text.find("(SETCHAR C A)"), std::string::npos) << text;
}

TEST(pfb_read, reads_back_what_make_pfb_wrote)
{
    pfb_font f{};
    f.name = "Test-Font";
    f.units = 1000;
    f.bbox[0] = -10;
    f.bbox[1] = -200;
    f.bbox[2] = 990;
    f.bbox[3] = 800;
    for (int i = 0; i < 3000; i++) {
        byte_string cs;
        cs_number(cs, 0);
        cs_number(cs, 1000);
        cs_command(cs, CS_HSBW);
        cs_number(cs, i);
        cs_number(cs, -i);
        cs_command(cs, CS_RMOVETO);
        cs_command(cs, CS_CLOSEPATH);
        cs_command(cs, CS_ENDCHAR);
        f.glyphs.push_back({i < 100 ? i : -1, "uni" + std::to_string(10000 + i), cs});
    }
    pfb_glyph_set g;
    ASSERT_EQ(parse_pfb(make_pfb(f), g), "");
    EXPECT_EQ(g.font_name, "Test-Font");
    EXPECT_EQ(g.bbox[1], -200);
    EXPECT_EQ(g.bbox[3], 800);
    EXPECT_EQ(g.charstrings.size(), 3001u) << ".notdef and every glyph, encoded or not";
    for (const pfb_glyph& glyph : f.glyphs) {
        byte_string cs;
        ASSERT_TRUE(pfb_charstring(g, glyph.name, cs)) << glyph.name;
        EXPECT_EQ(cs, glyph.charstring) << glyph.name;
    }
    byte_string none;
    EXPECT_FALSE(pfb_charstring(g, "uni99999", none));

    // Reading for a few glyphs stops after the last of them.
    const std::set<std::string> wanted = {"uni10010", "uni10150"};
    pfb_glyph_set few;
    ASSERT_EQ(parse_pfb(make_pfb(f), few, &wanted), "");
    for (const std::string& name : wanted) {
        byte_string cs;
        ASSERT_TRUE(pfb_charstring(few, name, cs)) << name;
        EXPECT_EQ(cs, f.glyphs[static_cast<size_t>(std::stoi(name.substr(3)) - 10000)].charstring);
    }
    EXPECT_EQ(few.charstrings.count("uni10151"), 0u);
    EXPECT_LT(few.private_part.size(), g.private_part.size());
}

TEST(pfb_read, damaged_files_are_named_not_read)
{
    pfb_font f{};
    f.name = "X";
    f.units = 1000;
    const byte_string good = make_pfb(f);
    struct {
        byte_string bytes;
        const char* fault;
    } cases[] = {
        {{}, "not a .pfb file (no segment mark)"},
        {{'%', '!'}, "not a .pfb file (no segment mark)"},
        {byte_string(good.begin(), good.begin() + 40), "a segment longer than the file"},
        {{0x80, 1, 2, 0, 0, 0, 'a', 'b', 0x80, 3}, "no FontName"},
    };
    for (const auto& c : cases) {
        pfb_glyph_set g;
        EXPECT_EQ(parse_pfb(c.bytes, g), c.fault);
    }
}

// The box of a charstring's points: moves, lines and curves (with their
// control points) from the side bearing on; other commands give no box.
TEST(pfb_read, the_box_of_a_charstring)
{
    byte_string cs;
    for (int32_t v : {50, 1000})
        cs_number(cs, v);
    cs_command(cs, CS_HSBW);
    for (int32_t v : {100, -200})  // to (150, -200)
        cs_number(cs, v);
    cs_command(cs, CS_RMOVETO);
    for (int32_t v : {700, 0})  // (850, -200)
        cs_number(cs, v);
    cs_command(cs, CS_RLINETO);
    for (int32_t v : {0, 1500, -300, 10, -400, -10})  // controls up to y 1300
        cs_number(cs, v);
    cs_command(cs, CS_RRCURVETO);
    cs_command(cs, CS_CLOSEPATH);
    cs_command(cs, CS_ENDCHAR);
    int32_t box[4];
    ASSERT_TRUE(charstring_box(cs, box));
    EXPECT_EQ(box[0], 150);
    EXPECT_EQ(box[1], -200);
    EXPECT_EQ(box[2], 850);
    EXPECT_EQ(box[3], 1310);
    byte_string subr = cs;
    subr.insert(subr.end() - 2, {139, 10});  // 0 callsubr
    EXPECT_FALSE(charstring_box(subr, box));
    byte_string empty;
    cs_number(empty, 0);
    cs_number(empty, 1000);
    cs_command(empty, CS_HSBW);
    cs_command(empty, CS_ENDCHAR);
    EXPECT_FALSE(charstring_box(empty, box)) << "no points";
    // What a Type 1 interpreter would draw otherwise, or not at all.
    byte_string extra = cs;
    extra.insert(extra.begin() + 3, 139);  // a third operand of hsbw
    EXPECT_FALSE(charstring_box(extra, box));
    byte_string far;
    cs_number(far, 0);
    cs_number(far, 1000);
    cs_command(far, CS_HSBW);
    for (int i = 0; i < 2; i++) {  // 2 x 20000: beyond 32000
        cs_number(far, 20000);
        cs_number(far, 0);
        cs_command(far, i == 0 ? CS_RMOVETO : CS_RLINETO);
    }
    cs_command(far, CS_CLOSEPATH);
    cs_command(far, CS_ENDCHAR);
    EXPECT_FALSE(charstring_box(far, box));
    // A charstring begins with hsbw and ends with endchar (once each).
    byte_string unended(cs.begin(), cs.end() - 1);
    EXPECT_FALSE(charstring_box(unended, box)) << "no endchar";
    byte_string after = cs;
    after.push_back(static_cast<uint8_t>(CS_CLOSEPATH));
    EXPECT_FALSE(charstring_box(after, box)) << "a command after endchar";
    byte_string widthless(cs.begin() + 4, cs.end());  // without "50 1000 hsbw" (1 + 2 + 1 bytes)
    EXPECT_FALSE(charstring_box(widthless, box)) << "no hsbw";
}

}  // namespace
