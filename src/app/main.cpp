// molveran: prepares Chinese DVI files for PK-font drivers.
#include "app/run.h"
#include "base/signals.h"

int main(int argc, char** argv)
{
    signals_install();
    return run_program(argc, argv);
}
