// fontdrv_bench: microseconds per glyph of the driver at the sizes a 10-point
// character takes at 300, 600 and 1200 dpi (42, 83, 167 pixels): outline
// characters of versions 1 to 3, bitmap characters (40 x 40) enlarged with the
// host's flags, and FreeType's unhinted monochrome rendering of the same
// characters from the TrueType font the .pz files were built from.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fontdrv/fontdrv.h"
#include "gb_map.h"
#include "source_font.h"

namespace {

constexpr int CHARS = 400;          // characters cycled through: the first of level 1
constexpr int LEVEL1_FIRST = 1410;  // GB 2312 index of the files' character 0
constexpr int HOST_FLAGS = 6;       // as the host unpacks: smoothing, no transpose

std::string pz_path(int version)
{
    return std::string(BENCH_PZ_DIR) + "/bench_v" + std::to_string(version) + ".pz";
}

void driver_glyphs(benchmark::State& state, int version)
{
    int size = int(state.range(0));
    std::vector<uint8_t> index(4 * 3761), work(65520), bitmap(size_t((size + 7) / 8) * size_t(size));
    std::string path = pz_path(version);
    fontdrv_request q{};
    q.service = FD_OPEN;
    q.file_name = path.c_str();
    q.work_size = uint16_t(work.size());
    q.index_area = version == 2 ? nullptr : index.data();
    q.index_entries = 3761;
    if (fontdrv_entry(q) != 0) {
        state.SkipWithError(("cannot open " + path).c_str());
        return;
    }
    int i = 0;
    for (auto _ : state) {
        fontdrv_request u{};
        u.service = FD_UNPACK;
        u.char_index = int16_t(i);
        u.width = u.height = int16_t(size);
        u.flags = HOST_FLAGS;
        u.bitmap = bitmap.data();
        u.work_area = work.data();
        if (fontdrv_entry(u) != 0) {
            state.SkipWithError("unpack failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.data());
        i = (i + 1) % CHARS;
    }
    fontdrv_request c{};
    c.service = FD_CLOSE;
    fontdrv_entry(c);
    state.SetItemsProcessed(state.iterations());
}

void freetype_glyphs(benchmark::State& state)
{
    int size = int(state.range(0));
    source_font font;
    std::string error;
    std::vector<uint32_t> unicode;
    if (!source_open(font, BENCH_SOURCE_FONT, 0, error) || !gb_unicode_table(unicode, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<unsigned> glyphs;
    for (int i = 0; i < CHARS; i++)
        glyphs.push_back(source_glyph(font, LEVEL1_FIRST + i, unicode[size_t(LEVEL1_FIRST + i)]));
    FT_Set_Pixel_Sizes(font.face, FT_UInt(size), FT_UInt(size));
    int i = 0;
    for (auto _ : state) {
        FT_Load_Glyph(font.face, glyphs[size_t(i)],
                      FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
        FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_MONO);
        benchmark::DoNotOptimize(font.face->glyph->bitmap.buffer);
        i = (i + 1) % CHARS;
    }
    source_close(font);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

#define SIZES ->Arg(42)->Arg(83)->Arg(167)->Unit(benchmark::kMicrosecond)
BENCHMARK_CAPTURE(driver_glyphs, outline_v1, 1) SIZES;
BENCHMARK_CAPTURE(driver_glyphs, outline_v2, 2) SIZES;
BENCHMARK_CAPTURE(driver_glyphs, outline_v3, 3) SIZES;
BENCHMARK_CAPTURE(driver_glyphs, bitmap_v0, 0) SIZES;
BENCHMARK(freetype_glyphs) SIZES;
