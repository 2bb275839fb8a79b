// molveran: prepares Chinese DVI files for PK-font drivers.
#include <new>

#include "app/molveran.h"
#include "app/signals.h"
#include "dvi/dvi_pass.h"

int main(int argc, char** argv)
{
    signals_install();
    try {
        parse_command_line(argc, argv);
        return convert_dvi_file();
    } catch (const std::bad_alloc&) {  // a growing table of the standard library
        fatal("Insufficient memory!");
    }
}
