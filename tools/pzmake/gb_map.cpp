// gb_map: a copy of the built-in GB 2312 table.
#include "gb_map.h"

bool gb_unicode_table(std::vector<uint32_t>& table, std::string& error)
{
    error.clear();
    table.assign(GB_TABLE_SIZE, 0);
    for (int index = 0; index < GB_TABLE_SIZE; index++)
        table[index] = gb_to_unicode(index);
    return true;
}
