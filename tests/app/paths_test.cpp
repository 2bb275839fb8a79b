// The glyph font directory and the PK file names built from the template.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/molveran.h"
#include "base/paths.h"

namespace {

// Checks how set_up_paths turns CCHZPATH, CCPKPATH or the program's own location into the settings
// in options, and how build_pk_path makes a file name from them. The environment has to be set
// before set_up_paths is called, and pk_file gives useful names only after it. Both variables and
// options are shared by the whole process, so the fixture clears or restores them around each
// test.
class Paths : public testing::Test {
protected:
    void SetUp() override
    {
        saved = options;
        unsetenv("CCPKPATH");
        unsetenv("CCHZPATH");
    }
    void TearDown() override
    {
        options = saved;
        unsetenv("CCPKPATH");
        unsetenv("CCHZPATH");
    }
    // The PK file of font `no` at resolution 888 under the current settings.
    static std::string pk_file(int no, long dpi = 888)
    {
        char out[PATH_CAP];
        // EXPECT works here, whereas ASSERT would not compile in a function that returns a value.
        EXPECT_TRUE(build_pk_path(out, sizeof out, dpi, no));
        return out;
    }
    run_options saved;
};

std::string exe_dir()
{
    char exe[4096];
    // readlink writes no terminating null, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // On failure n is -1 and the string becomes empty. rfind then gives npos, npos + 1 is 0, and
    // the function returns "".
    exe[n > 0 ? n : 0] = '\0';
    std::string s = exe;
    return s.substr(0, s.rfind('/') + 1);
}

TEST_F(Paths, DefaultsLieBesideTheProgram)
{
    // The argument names a different directory on purpose: the defaults must follow the running
    // executable and not argv[0].
    set_up_paths("ignored/argv0");
    EXPECT_EQ(options.hz_path, exe_dir() + "HZFONTS/");
    EXPECT_EQ(pk_file(0), exe_dir() + "pixel/dpi888/tmp000.pk");
    EXPECT_EQ(pk_file(12, 300), exe_dir() + "pixel/dpi300/tmp012.pk");
}

struct template_case {
    const char* ccpkpath;
    const char* prefix;
    int font_no;
    const char* file;  // at resolution 888
};

// Adds the parameter here and not in Paths, so the plain TEST_F tests of Paths need none.
class PkTemplate : public Paths, public testing::WithParamInterface<template_case> {};

TEST_P(PkTemplate, FillsTheResolutionSlotLiterally)
{
    const template_case& c = GetParam();
    setenv("CCPKPATH", c.ccpkpath, 1);
    // The "%s" format copies a prefix such as "a$d%n" as plain text.
    snprintf(options.pk_prefix, sizeof options.pk_prefix, "%s", c.prefix);
    set_up_paths("molveran");
    EXPECT_EQ(pk_file(c.font_no), c.file);
}

// The slot is the first '$' together with a 'd' right after it: "$5d" becomes "8885d", and in
// "$d$d" the second pair stays. Percent signs and a "$d" in the prefix are ordinary text. A '/' is
// added unless the directory already ends in one.
INSTANTIATE_TEST_SUITE_P(
    Templates, PkTemplate,
    testing::Values(template_case{"D:\\PK\\DPI$d", "tmp", 0, "D:\\PK\\DPI888/tmp000.pk"},
                    template_case{"/pk/dpi$d/", "tmp", 123, "/pk/dpi888/tmp123.pk"},
                    template_case{"/pk/res$", "abcde", 7, "/pk/res888/abcde007.pk"},
                    template_case{"/pk/$/x", "", 1, "/pk/888/x/001.pk"},
                    template_case{"/pk/$5d", "tmp", 0, "/pk/8885d/tmp000.pk"},
                    template_case{"/pk/$d$d", "tmp", 0, "/pk/888$d/tmp000.pk"},
                    template_case{"%s%n%x/dpi$d%s", "tmp", 2, "%s%n%x/dpi888%s/tmp002.pk"},
                    template_case{"/pk/dpi$d", "a$d%n", 3, "/pk/dpi888/a$d%n003.pk"}));

TEST_F(Paths, GlyphFontDirectoryEndsInASeparator)
{
    // An empty CCHZPATH counts as set and gives "/", and a trailing backslash is accepted as a
    // separator.
    const struct {
        const char* ccHzPath;
        const char* hz_path;
    } cases[] = {{"", "/"}, {"/fonts", "/fonts/"}, {"c:\\fonts\\", "c:\\fonts\\"}, {"f/", "f/"}};
    for (const auto& c : cases) {
        setenv("CCHZPATH", c.ccHzPath, 1);
        set_up_paths("molveran");
        EXPECT_EQ(options.hz_path, std::string(c.hz_path)) << "CCHZPATH=" << c.ccHzPath;
    }
}

TEST_F(Paths, PkNameThatDoesNotFitIsRefused)
{
    setenv("CCPKPATH", "/pk/dpi$d", 1);
    set_up_paths("molveran");
    const std::string full = "/pk/dpi888/tmp000.pk";
    char out[64];
    // The name has 20 characters, so a capacity of 21 just holds it with its null.
    EXPECT_TRUE(build_pk_path(out, full.size() + 1, 888, 0));
    EXPECT_EQ(out, full);
    // One byte less must give false and an empty string, never a shortened name that could point
    // to another file.
    EXPECT_FALSE(build_pk_path(out, full.size(), 888, 0));
    EXPECT_STREQ(out, "");
}

TEST(DviExtension, AddedOnlyWithoutOwnExtension)
{
    // Leading dots, as in "..\paper" or "./", are no extension, but a later dot counts even in a
    // directory name or at the very end, as in "a.".
    const struct {
        const char* name;
        const char* result;
    } cases[] = {{"paper", "paper.dvi"},         {"..\\paper", "..\\paper.dvi"},
                 {"paper.tex", "paper.tex"},     {"dir.x\\paper", "dir.x\\paper"},
                 {"dir.x/paper", "dir.x/paper"}, {"dir\\paper", "dir\\paper.dvi"},
                 {"a.", "a."},                   {"./", "./.dvi"}};
    for (const auto& c : cases) {
        // add_dvi_ext extends the name in place and is given no size, so the buffer needs room
        // beyond the name itself.
        char name[PATH_CAP];
        snprintf(name, sizeof name, "%s", c.name);
        add_dvi_ext(name);
        EXPECT_STREQ(name, c.result) << c.name;
    }
}

}  // namespace
