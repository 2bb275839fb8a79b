// driver_state: initial values of the driver's state.
#include "driver_state.h"

#include <cstring>

void driver_init(driver_state& d)
{
    std::memset(&d, 0, sizeof d);
    reader_reset(d.reader, -1, d.read_buffer, READ_BUFFER_SIZE, READ_BUFFER_BLOCKS);
    d.cur_char = -1;
    d.last_row = WINDOW_LAST_RESET;
}
