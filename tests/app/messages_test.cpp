// Messages about files and variables: the message's own text first, then the
// file or variable and the reason; the glyph font directory that a program
// copied into a bin/ directory finds without CCHZPATH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tool_harness.h"

namespace {

constexpr uint32_t PT = 65536;
constexpr uint32_t TEN_POINT_CHECKSUM = 10u << 20;  // the design size in 2^-20 pt

// One Chinese character of typeface A in ccfnt10, so that the run needs the catalogue.
dvi_bytes one_character()
{
    dvi_builder b;
    b.pre("");
    b.bop();
    b.fnt_def(1, "ccfnt10", TEN_POINT_CHECKSUM, 10 * PT, 10 * PT);
    b.xxx("ZiTi=A");
    b.fnt(1);
    b.pair(0x30, 0x21);
    b.eop();
    b.post();
    b.fnt_def(1, "ccfnt10", TEN_POINT_CHECKSUM, 10 * PT, 10 * PT);
    b.post_post();
    return b.bytes;
}

struct message_case {
    const char* name;
    std::vector<const char*> dirs;  // made under the temporary root before the run
    const char* cchzpath;           // nullptr: not set; "{T}" stands for the root
    std::string message;            // the last line of stderr; "{T}" stands for the root
};

class Message : public testing::TestWithParam<message_case> {};

std::string with_root(std::string text, const std::string& root)
{
    for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}"))
        text.replace(at, 3, root);
    return text;
}

TEST_P(Message, NamesTheFileOrVariableAndTheReason)
{
    const message_case& c = GetParam();
    temp_dir tmp;
    ASSERT_EQ(run_process({"/bin/mkdir", "-p", tmp / "bin"}).status, 0);
    for (const char* d : c.dirs)
        ASSERT_EQ(run_process({"/bin/mkdir", "-p", tmp / d}).status, 0);
    // The program in <root>/bin, as an installation has it.
    const std::string exe = tmp / "bin/molveran";
    ASSERT_EQ(run_process({"/bin/cp", molveran_path(), exe}).status, 0);
    write_bytes(tmp / "in.dvi", one_character());
    process_options o;
    o.cwd = tmp.path;
    o.unset = {"CCHZPATH", "CCPKPATH"};
    if (c.cchzpath != nullptr)
        o.env = {{"CCHZPATH", with_root(c.cchzpath, tmp.path)}};
    process_result r = run_process({exe, "-q", "-y", "in.dvi", "out.dvi"}, o);
    EXPECT_EQ(r.status, 1);
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last, with_root(c.message, tmp.path) + "\n") << r.err;
}

const char not_set[] = " No such file or directory (CCHZPATH is not set: set it to the directory of "
                       "ccfonts.def and the glyph font files, or build the font set with molveran-fontset)";

const message_case MESSAGES[] = {
    // HZFONTS beside the program wins wherever it exists.
    {"hzfonts_beside_the_program", {"bin/HZFONTS", "share/molveran/fonts"}, nullptr,
     "**Error : file \"{T}/bin/HZFONTS/ccfonts.def\" not found." + std::string(not_set)},
    {"installed_font_set", {"share/molveran/fonts"}, nullptr,
     "**Error : file \"{T}/share/molveran/fonts/ccfonts.def\" not found." + std::string(not_set)},
    {"neither", {}, nullptr, "**Error : file \"{T}/bin/HZFONTS/ccfonts.def\" not found." + std::string(not_set)},
    {"from_cchzpath", {"share/molveran/fonts", "mine"}, "{T}/mine",
     "**Error : file \"{T}/mine/ccfonts.def\" not found. No such file or directory (the directory "
     "comes from CCHZPATH={T}/mine)"},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, Message, testing::ValuesIn(MESSAGES),
                         [](const testing::TestParamInfo<message_case>& i) { return i.param.name; });

}  // namespace
