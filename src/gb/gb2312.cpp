// gb2312: the table is generated at build time (make_gb_table); the way back is
// a sorted copy searched by halves, made on first use.
#include "gb2312.h"

#include <algorithm>
#include <cstdio>
#include <array>
#include <utility>

namespace {

const uint32_t gb_table[GB_TABLE_SIZE] = {
#include "gb2312_table.inc"
};

// (code point, index) for every assigned position, in code point order.
struct reverse_table {
    std::array<std::pair<uint32_t, int>, GB_TABLE_SIZE> entries;
    int count = 0;
    reverse_table()
    {
        for (int i = 0; i < GB_TABLE_SIZE; i++)
            if (gb_table[i] != 0)
                entries[count++] = {gb_table[i], i};
        std::sort(entries.begin(), entries.begin() + count);
    }
};

}  // namespace

uint32_t gb_to_unicode(int index)
{
    return index >= 0 && index < GB_TABLE_SIZE ? gb_table[index] : 0;
}

int unicode_to_gb(uint32_t code_point)
{
    static const reverse_table reverse;  // thread-safe initialisation
    auto end = reverse.entries.begin() + reverse.count;
    auto it = std::lower_bound(reverse.entries.begin(), end, std::make_pair(code_point, 0));
    return it != end && it->first == code_point ? it->second : -1;
}

uint32_t gb_text_code_point(int index)
{
    constexpr int MIDDLE_DOT = 3, DASH = 9;  // positions 1-4 and 1-10
    if (index == MIDDLE_DOT)
        return 0x00B7;
    if (index == DASH)
        return 0x2014;
    return gb_to_unicode(index);
}

void unicode_glyph_name(uint32_t code_point, char out[8])
{
    std::snprintf(out, 8, code_point > 0xFFFF ? "u%05X" : "uni%04X", static_cast<unsigned>(code_point > 0x10FFFF ? 0x10FFFF : code_point));
}
