// make_gb_table: writes the GB 2312 to Unicode table as C++ source, at build time.
//
// Usage: make_gb_table OUT.inc [OUT.tex]
// Each of the 94 x 94 positions (index = (row - 1) * 94 + cell - 1) is converted
// from its EUC-CN bytes (row + 0xA0, cell + 0xA0) through the C library's
// converter; positions it refuses are 0. The output is one initialiser list of
// 8836 code points. Fails (status 1, no output) when the converter is missing or
// yields fewer characters than GB 2312 assigns, so a broken table never builds.
//
// OUT.tex is the same table for molveran.tex: one line "\cc@gb XXXX{row}{cell}"
// per character (XXXX the code point in four upper-case hex digits, row and
// cell the codes of the pair, 33..126), then the same for ALIASES.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int ROW_CELLS = 94;
constexpr int TABLE_SIZE = ROW_CELLS * ROW_CELLS;
constexpr int ASSIGNED = 7445;  // characters GB 2312 assigns (682 symbols, 6763 hanzi)

// Characters that other mappings of GB 2312 give other code points: GB 18030
// (and GBK) read A1A4 as U+00B7 and A1AA as U+2014, where the converter reads
// U+30FB and U+2015; the Japanese wave dash U+301C is the glyph of A1AB
// (U+FF5E). tex/utf8-to-gb.sh maps the same list.
struct alias {
    uint32_t code_point;
    int index;
};
constexpr alias ALIASES[] = {
    {0x00B7, 0 * ROW_CELLS + 3},   // A1A4
    {0x2014, 0 * ROW_CELLS + 9},   // A1AA
    {0x301C, 0 * ROW_CELLS + 10},  // A1AB
};

bool write_tex_table(const char* path, const uint32_t* table)
{
    FILE* f = fopen(path, "w");
    if (f == nullptr)
        return false;
    fprintf(f, "%% molveran-gb.tex: the GB 2312 table for molveran.tex, made by make_gb_table\n"
               "%% from the C library's GB2312 converter. \\cc@gb XXXX{row}{cell}: code point\n"
               "%% U+XXXX is the pair (row + 32, cell + 32).\n");
    for (int i = 0; i < TABLE_SIZE; i++)
        if (table[i] != 0)
            fprintf(f, "\\cc@gb %04X{%d}{%d}\n", (unsigned)table[i], i / ROW_CELLS + 33, i % ROW_CELLS + 33);
    fprintf(f, "%% Other code points of the same characters.\n");
    for (const alias& a : ALIASES)
        fprintf(f, "\\cc@gb %04X{%d}{%d}\n", (unsigned)a.code_point, a.index / ROW_CELLS + 33,
                a.index % ROW_CELLS + 33);
    fprintf(f, "\\endinput\n");
    return fclose(f) == 0;
}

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
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_gb_table OUT.inc [OUT.tex]\n");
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
    if (argc == 3 && !write_tex_table(argv[2], table)) {
        fprintf(stderr, "make_gb_table: %s: %s\n", argv[2], strerror(errno));
        remove(argv[2]);
        return 1;
    }
    return 0;
}
