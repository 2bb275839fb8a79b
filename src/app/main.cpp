// molveran: prepares Chinese DVI files for PK-font drivers.
#include "app/molveran.h"
#include "dvi/dvi_io.h"
#include "dvi/dvi_pass.h"

int main(int argc, char** argv)
{
    probe_byte_order();
    parse_command_line(argc, argv);
    return convert_dvi_file();
}
