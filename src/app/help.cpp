// help: the banner, the usage text of a bad command line, --help and --version.
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "base/molveran.h"

const char* const version = "1.0";
const char* const banner_purpose = "Prepares Chinese DVI files for PK-font drivers";
const char* const banner = "MOLVERAN 1.0 -- prepares Chinese DVI files for PK-font drivers";

static const char* const usage_lines[] = {
    "\nUsage:\n\tC>molveran [options] infile[.dvi] [options] outfile[.dvi] [options]\n\n",
    "Valid options:\n",
    "    -y                - Yes to all questions\n",
    "    -r<dpix>[x<dpiy>] - Specify desired resolution (default: -r300x300)\n",
    "    -m<mag>           - Change overall magnification of the dvi file.\n",
    "    -f                - Don't create PK fonts for Chinese characters.\n",
    "    -b,-b0            - Replace \"\\special{BMF=file.bmf}\" with\n",
    "                        \"\\special{em:graph file.pcx ###in ###in}\" (xdvi,emTeX).\n",
    "    -b1               - Replace \"\\special{BMF=file.bmf}\" with\n",
    "                        \"\\special{isoscale file.pcx, ####in ####in}\" (dviwin).\n",
    "    -q                - Suppress verbose messages (run quietly).\n",
    "    -p<str>           - Use \"str\" as the prefix of PK fonts (default: \"tmp\").\n\n",
    "The PK fonts generated will be put in the directory \"dpi888\".\n",
};

void usage()
{
    fprintf(stderr, "\n%s\n", banner);
    for (const char* line : usage_lines)
        fputs(line, stderr);
    throw run_failure{1};
}

// --help: the options of the usage text in the usual form, the two requests
// and the environment, on stdout.
static const char* const help_tail[] = {
    "    -j<n>, -j <n>     - Make the PK fonts on n threads (default: one per processor;\n",
    "                        -j1 makes them on the main thread alone).\n",
    "    -t                - Also write Type 1 fonts and <prefix>.map for the fonts\n",
    "                        drawn from outline glyph fonts (vector PDF).\n",
    "    --help            - Print this help and exit.\n",
    "    --version         - Print the version and exit.\n\n",
    "The PK fonts generated will be put in the directory \"dpi888\".\n\n",
    "Environment:\n",
    "    CCHZPATH          - Directory of ccfonts.def and the glyph font files\n",
    "                        (default: HZFONTS beside the program, or, where that\n",
    "                        does not exist, ../share/molveran/fonts from it).\n",
    "    CCPKPATH          - Directory of the PK files; its first '$' and the letter\n",
    "                        after it stand for the resolution (default: pixel/dpi$d\n",
    "                        beside the program).\n",
};

void print_help()
{
    printf("Usage: molveran [options] infile[.dvi] outfile[.dvi]\n%s.\n\n", banner_purpose);
    // The usage text's option lines, without its last line (printed below).
    // The last of them ends the list with an empty line; here more options follow.
    for (size_t i = 1; i + 1 < sizeof usage_lines / sizeof usage_lines[0]; i++) {
        const char* line = usage_lines[i];
        size_t n = strlen(line);
        fwrite(line, 1, n >= 2 && line[n - 2] == '\n' ? n - 1 : n, stdout);
    }
    for (const char* line : help_tail)
        fputs(line, stdout);
    fflush(stdout);
    throw run_failure{0};  // nothing is open yet: the run just ends
}

void print_version()
{
    printf("molveran %s\n", version);
    fflush(stdout);
    throw run_failure{0};  // nothing is open yet: the run just ends
}

