// make_gb_table: writes the GB 2312 to Unicode table as C++ source, at build time.
//
// Usage: make_gb_table OUT.inc
// Each of the 94 x 94 positions (index = (row - 1) * 94 + cell - 1) is converted
// from its EUC-CN bytes (row + 0xA0, cell + 0xA0) through the C library's
// converter; positions it refuses are 0. The output is one initialiser list of
// 8836 code points. Fails (status 1, no output) when the converter is missing or
// yields fewer characters than GB 2312 assigns, so a broken table never builds.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int ROW_CELLS = 94;
constexpr int TABLE_SIZE = ROW_CELLS * ROW_CELLS;
constexpr int ASSIGNED = 7445;  // characters GB 2312 assigns (682 symbols, 6763 hanzi)

uint32_t convert_one(iconv_t cd, int index)
{
    char in[2] = {static_cast<char>(index / ROW_CELLS + 0xA1), static_cast<char>(index % ROW_CELLS + 0xA1)};
    unsigned char out[8] = {0};
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(out);
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1))
        return 0;
    if (in_left != 0 || sizeof out - out_left != 4)
        return 0;  // not exactly one character
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_gb_table OUT.inc\n");
        return 1;
    }
    iconv_t cd = iconv_open("UTF-32LE", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fprintf(stderr, "make_gb_table: cannot convert from GB2312: %s\n", strerror(errno));
        return 1;
    }
    static uint32_t table[TABLE_SIZE];
    int assigned = 0;
    for (int i = 0; i < TABLE_SIZE; i++) {
        table[i] = convert_one(cd, i);
        assigned += table[i] != 0;
    }
    iconv_close(cd);
    if (assigned != ASSIGNED) {
        fprintf(stderr, "make_gb_table: the converter maps %d positions, not %d\n", assigned, ASSIGNED);
        return 1;
    }
    FILE* f = fopen(argv[1], "w");
    if (f == nullptr) {
        fprintf(stderr, "make_gb_table: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    fprintf(f, "// Made by make_gb_table from the C library's GB2312 converter.\n");
    for (int i = 0; i < TABLE_SIZE; i++)
        fprintf(f, "0x%04X,%s", (unsigned)table[i], i % 12 == 11 ? "\n" : "");
    fprintf(f, "\n");
    if (fclose(f) != 0) {
        fprintf(stderr, "make_gb_table: %s: %s\n", argv[1], strerror(errno));
        remove(argv[1]);
        return 1;
    }
    return 0;
}
