// TFM files from PK sizes: tftopl judges them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include "tfm/tfm_write.h"

namespace {

// Returns what tftopl writes to standard output and puts its messages in err, so a file it accepts
// without complaint leaves err empty. If the pipe cannot be opened, the result is an empty string.
std::string tftopl(const std::vector<uint8_t>& tfm, std::string* err)
{
    const std::string path = testing::TempDir() + "tfm_write_test.tfm";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before tftopl opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tfm.data()),
                                               static_cast<std::streamsize>(tfm.size()));
    std::string out;
    if (FILE* p = popen(("tftopl " + path + " 2>" + path + ".err").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // Waits for tftopl to end, so the .err file is complete when it is read below.
        pclose(p);
    }
    std::ifstream e(path + ".err");
    err->assign(std::istreambuf_iterator<char>(e), {});
    std::remove(path.c_str());
    std::remove((path + ".err").c_str());
    return out;
}

// 888 dpi at 10 points: hppp = vppp = trunc(888 * 65536 / 72.27 + 0.5).
pk_metrics metrics()
{
    // Design sizes carry 20 fraction bits, so this is 10 points. The character list stays empty
    // for the caller to fill.
    pk_metrics pk;
    pk.ds = 10u << 20;
    pk.cs = 0x12345678;
    pk.hppp = pk.vppp = 805258;
    return pk;
}

// Heights of 10, 12, ... 48 rows: more than the 15 a TFM file holds, so they
// are merged, each character taking the nearest of at most 15 values, none
// further from its own than the step of 2 rows; every width stays exact.
TEST(TfmWrite, MoreThanFifteenHeightsShareFifteen)
{
    pk_metrics pk = metrics();
    for (int cc = 0; cc < 20; cc++)
        pk.chars.push_back({cc, static_cast<uint32_t>(300000 + 1000 * cc), 41, 42, 10 + 2 * cc, 0, 8 + 2 * cc});
    std::string fault, err;
    std::vector<uint8_t> tfm = make_tfm(pk, fault);
    ASSERT_EQ(fault, "");
    // The sixth big-endian halfword of a TFM file is its count of heights, which includes the
    // mandatory 0 at index 0: 15 usable values make 16.
    const int nh = tfm[10] << 8 | tfm[11];
    EXPECT_LE(nh, 16);
    std::string pl = tftopl(tfm, &err);
    EXPECT_EQ(err, "");
    // 0x12345678 in octal.
    EXPECT_NE(pl.find("(CHECKSUM O 2215053170)"), std::string::npos) << pl;
    static const std::regex character(R"(\(CHARACTER (?:O ([0-7]+)|C (\w))\s*\(CHARWD R ([0-9.]+)\)\s*\(CHARHT R ([0-9.]+)\))");
    std::set<std::string> heights;
    int seen = 0;
    // Two rows in design sizes: 131072 / 805258 is 0.1628 points, and over 10 points that is
    // 0.0163.
    const double step = 2 * 65536.0 / 805258 / 10;
    for (auto it = std::sregex_iterator(pl.begin(), pl.end(), character); it != std::sregex_iterator(); ++it) {
        const std::smatch& c = *it;
        const int cc = c[1].matched ? std::stoi(c[1], nullptr, 8) : c.str(2)[0];
        // Stops the test before cc can index past the 20 characters.
        ASSERT_LT(cc, 20);
        EXPECT_NEAR(std::stod(c[3]), pk.chars[cc].tfm / 1048576.0, 1e-6) << cc;
        // The height comes from voff, not from the bitmap's height: character 0 has voff 8, about
        // 0.0651 design sizes.
        EXPECT_NEAR(std::stod(c[4]), pk.chars[cc].voff * 65536.0 / 805258 / 10, step) << cc;
        heights.insert(c[4]);
        seen++;
    }
    EXPECT_EQ(seen, 20);
    // Every stored height but the 0 is used by some character.
    EXPECT_EQ(heights.size(), static_cast<size_t>(nh - 1));
}

// One pk is changed in place throughout, so each step must first undo the previous fault or that
// one would be reported again.
TEST(TfmWrite, RefusesWhatTheFormatCannotHold)
{
    pk_metrics pk = metrics();
    pk.chars.push_back({3, 1u << 20, 1, 1, 1, 0, 1});
    pk.chars.push_back({3, 1u << 20, 1, 1, 1, 0, 1});
    std::string fault;
    make_tfm(pk, fault);
    EXPECT_EQ(fault, "character code repeated or beyond 255");
    pk.chars.pop_back();
    // About 1628 design sizes.
    pk.chars[0].voff = 200000;  // far above 16 design sizes
    make_tfm(pk, fault);
    EXPECT_EQ(fault, "character larger than 16 times the design size");
    pk.chars[0].voff = 1;
    // Sizes that a PK file replaced before it was read back may hold.
    struct {
        uint32_t ds, vppp;
        int voff;
        const char* fault;
    } const cases[] = {
        {0x80000000u, 805258, 1, "design size below 1 point or of 2048 points or more"},
        {(1u << 20) - 1, 805258, 1, "design size below 1 point or of 2048 points or more"},
        {0, 805258, 1, "design size below 1 point or of 2048 points or more"},
        {10u << 20, 0, 0, "no vertical resolution"},
        {10u << 20, 1, 0x7FFFFFFF, "character larger than 16 times the design size"},
        {10u << 20, 1, -0x7FFFFFFF, "character larger than 16 times the design size"},
    };
    for (const auto& c : cases) {
        pk.ds = c.ds;
        pk.vppp = c.vppp;
        pk.chars[0].voff = c.voff;
        std::vector<uint8_t> tfm = make_tfm(pk, fault);
        EXPECT_EQ(fault, c.fault) << c.ds << " " << c.vppp << " " << c.voff;
        EXPECT_TRUE(tfm.empty());
    }
    pk_metrics wide = metrics();  // a width table holds 255 besides its 0
    // Steps of 7 keep all 256 widths distinct, one too many.
    for (int cc = 0; cc < 256; cc++)
        wide.chars.push_back({cc, static_cast<uint32_t>(300000 + 7 * cc), 41, 1, 1, 0, 1});
    EXPECT_TRUE(make_tfm(wide, fault).empty());
    EXPECT_EQ(fault, "more than 255 different widths");
    // Sharing one width leaves 255, which just fit.
    wide.chars[255].tfm = wide.chars[0].tfm;
    EXPECT_FALSE(make_tfm(wide, fault).empty());
    // A success also clears the fault left by the call before.
    EXPECT_EQ(fault, "");
    pk.ds = 0x7FFFFFFFu;  // the largest design size
    // The last case left a vppp of 1 and a huge negative voff.
    pk.vppp = 805258;
    pk.chars[0].voff = 1;
    EXPECT_FALSE(make_tfm(pk, fault).empty());
    EXPECT_EQ(fault, "");
}

}  // namespace
