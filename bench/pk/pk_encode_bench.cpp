// pkbitimage speed on character-like bitmaps at the em sizes of 10-point text
// at 300, 600 and 1200 dpi, against a floor: reading every pixel once.
//
// Each iteration handles a set of GLYPHS different bitmaps of one size. The
// report gives ns per glyph and MB/s of bitmap for both, and at the end the
// encoder's time as a multiple of the floor's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pk/pk_encode.h"

namespace {

constexpr int GLYPHS = 64;

struct bitmap_set {
    int size;                            // width and height, pixels
    int stride;                          // bytes per row
    std::vector<std::vector<uint8_t>> bitmaps;
};

void fill(std::vector<uint8_t>& b, int stride, int size, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(0, y0); y < std::min(size, y1); y++)
        for (int x = std::max(0, x0); x < std::min(size, x1); x++)
            b[static_cast<size_t>(y * stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Strokes as in a Chinese character: horizontal and vertical bars, a box
// (a radical like 口), and a falling and a rising diagonal.
std::vector<uint8_t> make_glyph(int size, std::mt19937& rng)
{
    int stride = (size + 7) / 8;
    std::vector<uint8_t> b(static_cast<size_t>(stride * size), 0);
    int t = std::max(1, size / 14);
    // A random position between lo and hi per cent of the size.
    auto pos = [&](int lo, int hi) {
        unsigned span = static_cast<unsigned>(std::max(1, size * (hi - lo) / 100));
        return size * lo / 100 + static_cast<int>(rng() % span);
    };
    int bars = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < bars; i++) {
        int y = pos(8, 90);
        fill(b, stride, size, pos(5, 30), y, pos(70, 95), y + t);
    }
    for (int i = 0; i < 2; i++) {
        int x = pos(15, 85);
        fill(b, stride, size, x, pos(5, 25), x + t, pos(70, 95));
    }
    int bx0 = pos(15, 35), by0 = pos(15, 35), bx1 = pos(60, 85), by1 = pos(60, 85);
    fill(b, stride, size, bx0, by0, bx1, by0 + t);
    fill(b, stride, size, bx0, by1 - t, bx1, by1);
    fill(b, stride, size, bx0, by0, bx0 + t, by1);
    fill(b, stride, size, bx1 - t, by0, bx1, by1);
    int start = pos(40, 60);
    for (int y = size / 2; y < size; y++) {
        int dx = (y - size / 2) * 3 / 4;
        fill(b, stride, size, start - dx - t, y, start - dx + t / 2 + 1, y + 1);
        fill(b, stride, size, start + dx - t / 2, y, start + dx + t + 1, y + 1);
    }
    return b;
}

const bitmap_set& glyphs(int size)
{
    static std::map<int, bitmap_set> sets;
    auto it = sets.find(size);
    if (it != sets.end())
        return it->second;
    bitmap_set s{size, (size + 7) / 8, {}};
    std::mt19937 rng(static_cast<unsigned>(size));
    for (int i = 0; i < GLYPHS; i++)
        s.bitmaps.push_back(make_glyph(size, rng));
    return sets.emplace(size, std::move(s)).first->second;
}

void set_counters(benchmark::State& state, const bitmap_set& s)
{
    state.SetItemsProcessed(state.iterations() * GLYPHS);
    state.SetBytesProcessed(state.iterations() * GLYPHS * s.stride * s.size);
    state.counters["time/glyph"] = benchmark::Counter(
        GLYPHS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_encode(benchmark::State& state)
{
    const bitmap_set& s = glyphs(static_cast<int>(state.range(0)));
    static std::vector<uint8_t> out(PK_OUT_SIZE);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& b : s.bitmaps) {
            int dyn_f, first_black;
            uint32_t n = pkbitimage(b.data(), out.data(), static_cast<int16_t>(s.size),
                                    static_cast<int16_t>(s.size), &dyn_f, &first_black);
            benchmark::DoNotOptimize(n);
        }
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
}

// The floor: every pixel read once, one at a time, as any encoder must.
void BM_read_pixels(benchmark::State& state)
{
    const bitmap_set& s = glyphs(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::vector<uint8_t>& b : s.bitmaps) {
            unsigned black = 0;
            for (int y = 0; y < s.size; y++) {
                const uint8_t* row = b.data() + y * s.stride;
                for (int x = 0; x < s.size; x++)
                    black += (row[x >> 3] >> (7 - (x & 7))) & 1u;
            }
            benchmark::DoNotOptimize(black);
        }
    }
    set_counters(state, s);
}

BENCHMARK(BM_encode)->Arg(42)->Arg(83)->Arg(167);
BENCHMARK(BM_read_pixels)->Arg(42)->Arg(83)->Arg(167);

// Console output plus, at the end, encoder time over floor time per size.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (int size : {42, 83, 167}) {
            std::string arg = "/" + std::to_string(size);
            auto e = times.find("BM_encode" + arg);
            auto f = times.find("BM_read_pixels" + arg);
            if (e != times.end() && f != times.end())
                std::printf("%3d x %-3d  encoder / floor = %.2f\n", size, size,
                            e->second / f->second);
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
