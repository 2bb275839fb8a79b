// messages: usage text, fatal errors and warnings. Everything goes to stderr.
// A failure only prints and throws: what must be cleaned up is the run's
// business (run.cpp), so nothing here reaches into the modules below.
#include <cstdio>

#include "app/molveran.h"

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

void fatal(const char* message)
{
    fprintf(stderr, "%s\n", message);
    throw run_failure{1};
}

void warning(const char* message, int line)
{
    fprintf(stderr, "Warning: %s (molveran: line %d)\n", message, line);
}
