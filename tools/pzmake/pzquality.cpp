// pzquality: measures how the driver's rendering of a .pz file agrees with
// FreeType's unhinted monochrome rendering of the source font at the same sizes.
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap_compare.h"
#include "char_range.h"
#include "driver_render.h"
#include "gb_map.h"
#include "glyph_bitmap.h"
#include "source_font.h"

static const char USAGE[] =
    "Usage: pzquality [options] FILE.pz SOURCE\n"
    "Renders every character of FILE.pz through molveran's driver and compares it\n"
    "with FreeType's unhinted monochrome rendering of SOURCE, placed the same way.\n"
    "Prints per size the mean intersection over union of black pixels, the mean\n"
    "tolerant F1 (a black pixel matches when the other has one within 1 pixel),\n"
    "and the worst characters. Characters white in both are not counted.\n"
    "\n"
    "  -s, --sizes LIST   pixel sizes, comma-separated (default 42,83,167)\n"
    "  -i, --face N       face of a font collection (default 0)\n"
    "  -w, --worst N      worst characters to list per size (default 5)\n"
    "  -e, --em-top F     as given to pzmake (default: from the font)\n"
    "      --vorsteg      as given to pzmake\n"
    "  -S, --show INDEX   print the two renderings of one GB 2312 index\n"
    "  -h, --help         this text\n";

namespace {

struct char_score {
    int index;
    match_scores s;
};

struct quality_options {
    std::vector<int> sizes{42, 83, 167};
    int face = 0;
    int worst = 5;
    double em_top = 0;
    bool vorsteg = false;
    int show = -1;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pzquality: %s\n", message.c_str());
    std::exit(1);
}

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

void show_pair(const mono_bitmap& a, const mono_bitmap& b) {
    std::printf("driver%*s  FreeType\n", a.width - 6, "");
    for (int y = 0; y < a.height; y++) {
        std::string line;
        for (int x = 0; x < a.width; x++) line += a.at(x, y) ? '#' : '.';
        line += "  ";
        for (int x = 0; x < b.width; x++) line += b.at(x, y) ? '#' : '.';
        std::printf("%s\n", line.c_str());
    }
}

void measure_size(driver_font& pz, source_font& font, const std::vector<uint32_t>& unicode,
                  const quality_options& q, int size) {
    std::vector<char_score> scores;
    int failures = 0;
    mono_bitmap got, want;
    for (int i = 0; i < pz.char_count; i++) {
        const int index = pz.first_char + i;
        const int gb = source_index(index, q.vorsteg);
        if (q.show >= 0 && index != q.show) continue;
        const uint32_t code = gb >= 0 && gb < GB_TABLE_SIZE ? unicode[gb] : 0;
        const unsigned glyph = code ? source_glyph(font, gb, code) : 0;
        if (glyph == 0 || !reference_glyph(font, glyph, size, size, want)) continue;
        const uint16_t status = driver_unpack(pz, i, size, size, got);
        if (status != 0) {
            if (failures++ < 5) std::printf("  index %d: driver status 0x%04X\n", index, status);
            continue;
        }
        if (q.show >= 0) show_pair(got, want);
        const match_scores s = compare_bitmaps(got, want);
        bool blank = true;
        for (unsigned char p : want.pixels) blank &= p == 0;
        for (unsigned char p : got.pixels) blank &= p == 0;
        if (!blank) scores.push_back({index, s});
    }
    double iou = 0, f1 = 0;
    for (const char_score& c : scores) {
        iou += c.s.iou;
        f1 += c.s.tolerant_f1;
    }
    const size_t n = scores.size();
    std::sort(scores.begin(), scores.end(),
              [](const char_score& a, const char_score& b) { return a.s.tolerant_f1 < b.s.tolerant_f1; });
    std::printf("size %3d: %zu characters, mean IoU %.4f, mean tolerant F1 %.4f, min F1 %.4f%s\n", size, n,
                n ? iou / n : 0, n ? f1 / n : 0, n ? scores[0].s.tolerant_f1 : 0,
                failures ? (", " + std::to_string(failures) + " driver failures").c_str() : "");
    for (int k = 0; k < q.worst && k < static_cast<int>(n); k++) {
        const int gb = source_index(scores[k].index, q.vorsteg);
        std::printf("  worst: index %4d (row %2d cell %2d) U+%04X %s  IoU %.4f F1 %.4f\n", scores[k].index,
                    scores[k].index / 94 + 1, scores[k].index % 94 + 1, unicode[gb], utf8(unicode[gb]).c_str(),
                    scores[k].s.iou, scores[k].s.tolerant_f1);
    }
}

std::vector<int> parse_sizes(const char* text) {
    std::vector<int> sizes;
    std::string s = text;
    size_t pos = 0;
    while (pos <= s.size()) {
        const size_t comma = s.find(',', pos);
        const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const int v = std::atoi(item.c_str());
        if (v < 1 || v > 2000) fail("bad size \"" + item + "\"");
        sizes.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    static const option LONG_OPTIONS[] = {
        {"sizes", required_argument, nullptr, 's'}, {"face", required_argument, nullptr, 'i'},
        {"worst", required_argument, nullptr, 'w'}, {"em-top", required_argument, nullptr, 'e'},
        {"vorsteg", no_argument, nullptr, 'V'},     {"show", required_argument, nullptr, 'S'},
        {"help", no_argument, nullptr, 'h'},        {nullptr, 0, nullptr, 0}};
    quality_options q;
    int c;
    opterr = 0;
    while ((c = getopt_long(argc, argv, "s:i:w:e:S:h", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 's': q.sizes = parse_sizes(optarg); break;
        case 'i': q.face = std::atoi(optarg); break;
        case 'w': q.worst = std::atoi(optarg); break;
        case 'e': q.em_top = std::atof(optarg); break;
        case 'V': q.vorsteg = true; break;
        case 'S': q.show = std::atoi(optarg); break;
        case 'h': std::fputs(USAGE, stdout); return 0;
        default: fail(std::string("unknown or incomplete option \"") + argv[optind - 1] + "\" (see --help)");
        }
    }
    if (argc - optind != 2) fail("give one .pz file and its source font (see --help)");
    std::string error;
    std::vector<uint32_t> unicode;
    if (!gb_unicode_table(unicode, error)) fail(error);
    source_font font;
    if (!source_open(font, argv[optind + 1], q.face, error)) fail(error);
    if (q.em_top > 0) font.em_top = q.em_top;
    driver_font pz;
    const uint16_t status = driver_open(pz, argv[optind]);
    if (status != 0) fail(std::string("the driver cannot open \"") + argv[optind] + "\": status " + std::to_string(status));
    std::printf("%s: version %d, %d characters from index %d\n", argv[optind], pz.version, pz.char_count,
                pz.first_char);
    for (int size : q.sizes) measure_size(pz, font, unicode, q, size);
    driver_close(pz);
    source_close(font);
    return 0;
}
