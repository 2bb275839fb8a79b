// gb_map: one conversion per position of the 94 x 94 table, EUC-CN bytes
// (row + 0xA0, cell + 0xA0) to UTF-32. Positions the converter refuses stay 0.
#include "gb_map.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

static uint32_t convert_one(iconv_t cd, int index) {
    char in[2] = {static_cast<char>(index / GB_ROW_CELLS + 0xA1),
                  static_cast<char>(index % GB_ROW_CELLS + 0xA1)};
    unsigned char out[8] = {0};
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(out);
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return 0;
    if (in_left != 0 || sizeof out - out_left != 4) return 0;  // not exactly one character
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
}

bool gb_unicode_table(std::vector<uint32_t>& table, std::string& error) {
    iconv_t cd = iconv_open("UTF-32LE", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = std::string("cannot convert from GB2312: ") + std::strerror(errno);
        return false;
    }
    table.assign(GB_TABLE_SIZE, 0);
    for (int index = 0; index < GB_TABLE_SIZE; index++) table[index] = convert_one(cd, index);
    iconv_close(cd);
    return true;
}
