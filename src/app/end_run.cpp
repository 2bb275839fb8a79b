// end_run: the one place where a run that cannot go on ends the process.
// fatal and usage come here after their messages; a program that runs
// conversions in-process links its own end_run in place of this file.
#include <cstdlib>

#include "app/molveran.h"

void end_run(int status)
{
    exit(status);
}
