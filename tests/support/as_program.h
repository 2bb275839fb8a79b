// as_program: for death tests of the modules' procedures. Runs `body` as the
// program's run would: a failure that it throws (run_failure) is cleaned up
// after (abandon_run) and ends the process with the failure's status.
#pragma once
#include <cstdlib>

#include "base/molveran.h"
#include "app/run.h"

template <class Body>
void as_program(Body body)
{
    try {
        body();
    } catch (const run_failure& failure) {
        abandon_run();
        std::exit(failure.status);
    }
}
