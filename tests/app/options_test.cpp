// The command line: option values, file names, and the exact error texts of
// the built program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/molveran.h"
#include "app/tool_harness.h"

namespace {

// Accepted command lines go straight to parse_command_line in the test process, and the tests then
// read the global options it fills. Refused, fatal, --help and --version lines run the built
// program as a child through run_molveran, because there the exit status and the exact streams are
// what counts. Since options is shared by all in-process tests, each of them saves it first and
// puts it back at the end. The expected texts are compared whole, so a change of wording in the
// program has to be made here too.
const std::string usage_text =
    "\n" + std::string(banner) + "\n"
    "\nUsage:\n\tC>molveran [options] infile[.dvi] [options] outfile[.dvi] [options]\n\n"
    "Valid options:\n"
    "    -y                - Yes to all questions\n"
    "    -r<dpix>[x<dpiy>] - Specify desired resolution (default: -r300x300)\n"
    "    -m<mag>           - Change overall magnification of the dvi file.\n"
    "    -f                - Don't create PK fonts for Chinese characters.\n"
    "    -b,-b0            - Replace \"\\special{BMF=file.bmf}\" with\n"
    "                        \"\\special{em:graph file.pcx ###in ###in}\" (xdvi,emTeX).\n"
    "    -b1               - Replace \"\\special{BMF=file.bmf}\" with\n"
    "                        \"\\special{isoscale file.pcx, ####in ####in}\" (dviwin).\n"
    "    -q                - Suppress verbose messages (run quietly).\n"
    "    -p<str>           - Use \"str\" as the prefix of PK fonts (default: \"tmp\").\n\n"
    "The PK fonts generated will be put in the directory \"dpi888\".\n";

// ---- accepted command lines (in-process) ----

struct parsed {
    std::vector<std::string> args;
    // Flags as the parser stores them. bmf_mode is 0 without -b, 1 for -b, -b0 or an unknown
    // suffix such as -bx, and 2 for -b1.
    int yes, quiet, make_pk, bmf_mode;
    double dpix, dpiy;
    uint32_t mag;
    std::string prefix, infile, outfile;
};

// Parsing overwrites the global options, so the fixture keeps a copy per test and TearDown puts it
// back whatever the test changed.
class CommandLine : public testing::TestWithParam<parsed> {
protected:
    void SetUp() override
    {
        saved = options;
        // A bad value inherited from the caller's shell can make a command line fatal, as the
        // FatalCommandLine cases show, so both variables are cleared. TearDown does not put them
        // back.
        unsetenv("CCPKPATH");
        unsetenv("CCHZPATH");
    }
    void TearDown() override { options = saved; }
    run_options saved;
};

TEST_P(CommandLine, FillsOptions)
{
    const parsed& p = GetParam();
    std::vector<std::string> args{"molveran"};
    args.insert(args.end(), p.args.begin(), p.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings' own buffers, which gives the parser writable arguments.
    // args must not grow or be destroyed while argv is in use.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // Ends the array with a null pointer as main's argv does. The count passed below comes from
    // args, so it leaves this entry out.
    argv.push_back(nullptr);
    parse_command_line(static_cast<int>(args.size()), argv.data());
    EXPECT_EQ(options.yes_to_all, p.yes);
    EXPECT_EQ(options.quiet, p.quiet);
    EXPECT_EQ(options.make_pk, p.make_pk);
    EXPECT_EQ(options.bmf_mode, p.bmf_mode);
    EXPECT_DOUBLE_EQ(options.dpix, p.dpix);
    EXPECT_DOUBLE_EQ(options.dpiy, p.dpiy);
    EXPECT_EQ(options.mag, p.mag);
    EXPECT_EQ(options.pk_prefix, p.prefix);
    EXPECT_EQ(options.infile, p.infile);
    EXPECT_EQ(options.outfile, p.outfile);
}

// Options may stand before, between or after the names, in either case, and a later -r replaces an
// earlier one: -r100 then -r150.5x72 leaves 150.5 and 72. A single number sets both directions.
// -pabcdefg keeps only five characters, "abcde". -m skips a leading space and stops at the first
// non-digit, so "-m 12x" gives 12, and a bare -M gives 0. In "dir.x\paper" the dot of the
// directory already counts as an extension, so nothing is appended.
INSTANTIATE_TEST_SUITE_P(
    Accepted, CommandLine,
    testing::Values(
        // args                                  y  q  pk b  dpix   dpiy  mag   prefix   in                out
        parsed{{"-q", "a", "b"},                 0, 1, 1, 0, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"a", "-YES", "b", "-f", "-Qx"},  1, 1, 0, 0, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-R300X600", "a", "b"},          0, 0, 1, 0, 300,   600,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-r4096", "a", "b"},             0, 0, 1, 0, 4096,  4096, 0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-r100", "a", "-r150.5x72", "b"}, 0, 0, 1, 0, 150.5, 72,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-pabcdefg", "a", "b"},          0, 0, 1, 0, 300,   300,  0,    "abcde", "a.dvi",          "b.dvi"},
        parsed{{"-p", "a", "b"},                 0, 0, 1, 0, 300,   300,  0,    "",      "a.dvi",          "b.dvi"},
        parsed{{"-b", "a", "b"},                 0, 0, 1, 1, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-b0", "a", "b"},                0, 0, 1, 1, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-B1", "a", "b"},                0, 0, 1, 2, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-bx", "a", "b"},                0, 0, 1, 1, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-m1500", "a", "b"},             0, 0, 1, 0, 300,   300,  1500, "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-m 12x", "a", "b"},             0, 0, 1, 0, 300,   300,  12,   "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-m+7", "a", "b"},               0, 0, 1, 0, 300,   300,  7,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"-m0", "-M", "a", "b"},          0, 0, 1, 0, 300,   300,  0,    "tmp",   "a.dvi",          "b.dvi"},
        parsed{{"dir.x\\paper", "dir\\paper"},   0, 0, 1, 0, 300,   300,  0,    "tmp",   "dir.x\\paper",   "dir\\paper.dvi"},
        parsed{{"..\\paper", "../paper"},        0, 0, 1, 0, 300,   300,  0,    "tmp",   "..\\paper.dvi",  "../paper.dvi"},
        parsed{{"paper.tex", "out.DVI"},         0, 0, 1, 0, 300,   300,  0,    "tmp",   "paper.tex",      "out.DVI"}));

// ---- refused command lines (the built program) ----

// -t (any case, anything glued to it ignored like -y's) asks for the Type 1 fonts.
TEST_F(CommandLine, OptionTAsksForTypeOneFonts)
{
    // The cases come from this loop and not from a parameter, so GetParam must not be called in
    // this test although the fixture is parameterized.
    for (const auto& [arg, want] : std::vector<std::pair<std::string, int>>{{"-t", 1}, {"-T", 1}, {"-tx", 1}, {"-q", 0}}) {
        // Starts each case from the saved options. Otherwise the 1 set by "-tx" would still be
        // there when "-q" expects 0.
        options = saved;
        std::vector<std::string> args{"molveran", arg, "a", "b"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        parse_command_line(static_cast<int>(args.size()), argv.data());
        EXPECT_EQ(options.type1, want) << arg;
    }
}

struct refused {
    std::vector<std::string> args;
    std::string message;  // printed before the banner and usage text
};

class RefusedCommandLine : public testing::TestWithParam<refused> {};

TEST_P(RefusedCommandLine, PrintsMessageAndUsage)
{
    const refused& c = GetParam();
    process_result r = run_molveran(c.args);
    EXPECT_EQ(r.status, 1);
    // Equality covers all of stderr. usage_text begins with a newline, so an empty message still
    // leaves a blank line before the banner.
    EXPECT_EQ(r.err, c.message + usage_text);
    EXPECT_EQ(r.out, "");
}

// An empty message stands for a wrong set of names: none, one, three, or an empty one. Arguments
// are judged from left to right, so the third name in "a b c -x" ends the run before -x is seen,
// and "-r0 a" reports the resolution and not the absent name. 4097 and 257 lie just past the
// accepted limits of 4096 and 256. A bare -j takes the next argument as its value, hence the
// quoted "a", or the empty quotes when nothing follows.
INSTANTIATE_TEST_SUITE_P(
    Usage, RefusedCommandLine,
    testing::Values(refused{{}, ""}, refused{{"a"}, ""}, refused{{"-q", "a"}, ""},
                    refused{{"a", "b", "c", "-x"}, ""}, refused{{"", "b"}, ""},
                    refused{{"-x", "a", "b"}, "Invalid option \"-x\"!\n"},
                    refused{{"a", "-", "b"}, "Invalid option \"-\"!\n"},
                    refused{{"-r300x", "a", "b"}, "Invalid resolution!\n"},
                    refused{{"-r", "a", "b"}, "Invalid resolution!\n"},
                    refused{{"-r0", "a"}, "Invalid resolution!\n"},
                    refused{{"-r4097", "a", "b"}, "Invalid resolution!\n"},
                    refused{{"-r300x4097", "a", "b"}, "Invalid resolution!\n"},
                    refused{{"-r-300", "a", "b"}, "Invalid resolution!\n"},
                    refused{{"-rnan", "a", "b"}, "Invalid resolution!\n"},
                    refused{{"-m-1", "a", "b"}, "Invalid magnification!\n"},
                    refused{{"-j0", "a", "b"}, "Invalid number of threads \"0\" (1 to 256)!\n"},
                    refused{{"-j257", "a", "b"}, "Invalid number of threads \"257\" (1 to 256)!\n"},
                    refused{{"-j2x", "a", "b"}, "Invalid number of threads \"2x\" (1 to 256)!\n"},
                    refused{{"-j", "a", "b"}, "Invalid number of threads \"a\" (1 to 256)!\n"},
                    refused{{"a", "b", "-j"}, "Invalid number of threads \"\" (1 to 256)!\n"}));

// -j<n> and -j <n>; without -j, 0 (one thread per processor).
TEST(CommandLineThreads, GluedOrSeparateValue)
{
    // There is no fixture here, so the test restores options itself in its last line. The checks
    // are EXPECT and not ASSERT, which would return early and skip that line.
    const run_options saved = options;
    const struct {
        std::vector<std::string> args;
        int threads;
    } cases[] = {{{"a", "b"}, 0}, {{"-j1", "a", "b"}, 1}, {{"a", "-J", "16", "b"}, 16}, {{"-j256", "a", "b"}, 256}};
    for (const auto& c : cases) {
        // Back to the defaults for each case, so that a thread count from one case can't show up
        // in the next.
        reset_options();
        std::vector<std::string> args{"molveran"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        parse_command_line(static_cast<int>(args.size()), argv.data());
        EXPECT_EQ(options.threads, c.threads) << c.args[0];
        // The names show that a separate value was used up: in "a -J 16 b" the 16 must not be
        // taken for a file name.
        EXPECT_EQ(std::string(options.infile), "a.dvi");
        EXPECT_EQ(std::string(options.outfile), "b.dvi");
    }
    options = saved;
}

// ---- --help and --version: stdout, status 0, whatever else is given ----

struct request_case {
    std::vector<std::string> args;
    // Includes the newline that ends it.
    std::string first_line;  // of stdout
};

class Request : public testing::TestWithParam<request_case> {};

TEST_P(Request, PrintsOnStdoutAndSucceeds)
{
    const request_case& c = GetParam();
    process_result r = run_molveran(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Without a newline in the output, find gives npos, npos + 1 wraps to 0 and the result is
    // empty, so the comparison fails as it should.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first_line);
}

const std::string help_first = "Usage: molveran [options] infile[.dvi] outfile[.dvi]\n";

// --help succeeds even after an invalid option and three names, which would otherwise be refused.
// When both requests are given, the first one wins: "--version --help" prints the version.
INSTANTIATE_TEST_SUITE_P(
    Requests, Request,
    testing::Values(request_case{{"--help"}, help_first},
                    request_case{{"-x", "a", "b", "c", "--help"}, help_first},
                    request_case{{"--version"}, "molveran " + std::string(version) + "\n"},
                    request_case{{"--version", "--help"}, "molveran " + std::string(version) + "\n"}));

TEST(Request, HelpListsEveryOptionOfTheUsageText)
{
    process_result r = run_molveran({"--help"});
    // The leading newline and four spaces tie each match to the start of a list entry, so an
    // option merely mentioned in another entry's description does not count.
    for (const char* option : {"\n    -y ", "\n    -r<dpix>", "\n    -m<mag>", "\n    -f ", "\n    -b,-b0",
                               "\n    -b1 ", "\n    -q ", "\n    -p<str>", "\n    -j<n>", "\n    -t ", "\n    --help", "\n    --version",
                               "\n    CCHZPATH", "\n    CCPKPATH"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // The prompt "C>" belongs to the usage text printed on errors and must not appear in the help.
    EXPECT_EQ(r.out.find("C>"), std::string::npos);
}

struct fatal_case {
    std::vector<std::string> args;
    // Variables for the child process only. With an empty list, run_molveran removes CCPKPATH and
    // CCHZPATH.
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;  // the whole of stderr
};

class FatalCommandLine : public testing::TestWithParam<fatal_case> {};

TEST_P(FatalCommandLine, PrintsOneLine)
{
    const fatal_case& c = GetParam();
    process_options o;
    o.env = c.env;
    process_result r = run_molveran(c.args, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
}

// One character more than the longest path accepted, which is 1023 characters.
const std::string long_name(1024, 'n');
const std::string pk_1023 = std::string(1021, 'p') + "$d";  // no room for the separator

// The limits are met from both sides: 1019 characters plus ".dvi" make 1023 and pass, 1020 make
// 1024 and are refused. The accepted name then fails in the system's open, whose own error text
// happens to be "File name too long" as well; there the usage text follows. CCPKPATH set to an
// empty string is an error, not the same as unset. A CCHZPATH of 1023 characters is refused
// because a separator must still fit.
INSTANTIATE_TEST_SUITE_P(
    Paths, FatalCommandLine,
    testing::Values(
        fatal_case{{"a", "b"}, {{"CCPKPATH", "D:\\PK"}},
                   "Invalid CCPKPATH variable! CCPKPATH: \"D:\\PK\" has no '$' for the resolution"
                   " (for example pk/dpi$d)\n"},
        fatal_case{{"a", "b"}, {{"CCPKPATH", ""}},
                   "Invalid CCPKPATH variable! CCPKPATH: \"\" has no '$' for the resolution"
                   " (for example pk/dpi$d)\n"},
        fatal_case{{"a", long_name}, {}, "File name too long!\n"},
        fatal_case{{std::string(1020, 'n'), "b"}, {}, "File name too long!\n"},
        fatal_case{{"a", "b"}, {{"CCPKPATH", pk_1023}}, "CCPKPATH variable too long!\n"},
        fatal_case{{"a", "b"}, {{"CCPKPATH", long_name + "$d"}}, "CCPKPATH variable too long!\n"},
        fatal_case{{"a", "b"}, {{"CCHZPATH", long_name}}, "CCHZPATH variable too long!\n"},
        fatal_case{{"a", "b"}, {{"CCHZPATH", std::string(1023, 'h')}}, "CCHZPATH variable too long!\n"},
        // A name of 1019 characters still takes ".dvi"; the run goes on to open it.
        fatal_case{{"-q", std::string(1019, 'n'), "b"}, {},
                   "Can't open input file \"" + std::string(1019, 'n') + ".dvi\"! File name too long\n" + usage_text}));

}  // namespace
