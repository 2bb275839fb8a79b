// molveran: the run settings.
#include "base/molveran.h"

static const run_options default_options = {
    0,      // yes_to_all
    0,      // quiet
    0.0,    // dpix: 0 until -r; the command line makes it 300 when no -r was given
    0.0,    // dpiy
    1,      // make_pk
    0,      // bmf_mode
    "tmp",  // pk_prefix
    0,      // mag
    "",     // infile
    "",     // outfile
    "",     // hz_path
    "",     // pk_path
    0,      // threads
    0,      // type1
};

run_options options = default_options;

void reset_options()
{
    options = default_options;
}
