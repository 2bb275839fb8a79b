// tfm_write: TFM files without ligatures, kerns or extensible characters.
//
//   lf lh bc ec nw nh nd ni nl nk ne np   12 half-words
//   header[2]          checksum, design size
//   char_info[ec-bc+1] width index, height index << 4 | depth index, 0, 0
//   width[nw] height[nh] depth[nd] italic[1] param[7]
//
// Every table starts with 0. The format allows at most 15 other heights and 15
// other depths; a font with more is given 15 values that cover its own, each
// character taking the nearest (the fewer the values, the closer they would
// have to be merged; with glyphs of one or two sizes per font this never
// happens). The widths are always kept exactly, as the PK packets carry them.
#include "tfm/tfm_write.h"

#include <algorithm>

namespace {

constexpr int LH = 2;                  // header words: checksum, design size
constexpr int NP = 7;                  // slant, space, stretch, shrink, x-height, quad, extra space
constexpr size_t MAX_WIDTHS = 255;     // other than width[0] = 0
constexpr size_t MAX_HEIGHTS = 15;     // the same for heights and depths
constexpr int64_t FIX_LIMIT = 16 << 20; // dimensions stay below 16 design sizes
constexpr int CODES = 256;

struct tfm_char {
    int64_t width, height, depth;  // fix_words
};

}  // namespace

int64_t pixels_to_fix(int64_t pixels, uint32_t ppp, uint32_t ds)
{
    double fix = static_cast<double>(pixels) * 65536.0 * 1048576.0 * 1048576.0
                 / (static_cast<double>(ppp) * static_cast<double>(ds));
    // Far beyond any dimension a TFM file holds: kept there, within int64_t.
    constexpr double FAR = 4e18;
    if (!(fix > -FAR && fix < FAR))
        return fix < 0 ? -static_cast<int64_t>(FAR) : static_cast<int64_t>(FAR);
    return static_cast<int64_t>(fix < 0 ? fix - 0.5 : fix + 0.5);
}

// The distinct values of `all` (other than 0 unless `keep_zero`), at most
// `limit` of them: the
// smallest spread d at which clusters of values no more than d apart number no
// more than `limit`, each cluster given its midpoint.
static std::vector<int64_t> table_values(std::vector<int64_t> all, size_t limit, bool keep_zero)
{
    if (!keep_zero)
        all.erase(std::remove(all.begin(), all.end(), 0), all.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.size() <= limit)
        return all;
    auto clusters = [&](int64_t d, std::vector<int64_t>* out) {
        size_t n = 0;
        for (size_t i = 0; i < all.size();) {
            size_t j = i;
            while (j + 1 < all.size() && all[j + 1] - all[i] <= d)
                j++;
            if (out)
                out->push_back(all[i] + (all[j] - all[i]) / 2);
            n++;
            i = j + 1;
        }
        return n;
    };
    int64_t lo = 0, hi = all.back() - all.front();
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (clusters(mid, nullptr) <= limit)
            hi = mid;
        else
            lo = mid + 1;
    }
    std::vector<int64_t> reps;
    clusters(lo, &reps);
    return reps;
}

// Index (from 1) of the table value nearest to v; 0 for v = 0.
static int nearest(const std::vector<int64_t>& table, int64_t v)
{
    if (v == 0)
        return 0;
    size_t best = 0;
    for (size_t i = 1; i < table.size(); i++)
        if (std::llabs(table[i] - v) < std::llabs(table[best] - v))
            best = i;
    return static_cast<int>(best) + 1;
}

static void put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

static void put32(std::vector<uint8_t>& out, int64_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(u >> shift));
}

static void put_table(std::vector<uint8_t>& out, const std::vector<int64_t>& values)
{
    put32(out, 0);
    for (int64_t v : values)
        put32(out, v);
}

std::vector<uint8_t> make_tfm(const pk_metrics& pk, std::string& fault)
{
    fault.clear();
    // A TFM design size is a positive fix_word of at least one point.
    if (pk.ds < (1u << 20) || pk.ds > 0x7FFFFFFFu) {
        fault = "design size below 1 point or of 2048 points or more";
        return {};
    }
    if (pk.vppp == 0) {
        fault = "no vertical resolution";
        return {};
    }
    tfm_char chars[CODES] = {};
    bool present[CODES] = {};
    int bc = CODES, ec = -1;
    for (const pk_char_metrics& m : pk.chars) {
        if (m.cc < 0 || m.cc >= CODES || present[m.cc]) {
            fault = "character code repeated or beyond 255";
            return {};
        }
        tfm_char& t = chars[m.cc];
        t.width = m.tfm;
        t.height = std::max<int64_t>(0, pixels_to_fix(m.voff, pk.vppp, pk.ds));
        t.depth = std::max<int64_t>(0, pixels_to_fix(int64_t{m.height} - m.voff, pk.vppp, pk.ds));
        if (t.width >= FIX_LIMIT || t.height >= FIX_LIMIT || t.depth >= FIX_LIMIT) {
            fault = "character larger than 16 times the design size";
            return {};
        }
        present[m.cc] = true;
        bc = std::min(bc, m.cc);
        ec = std::max(ec, m.cc);
    }
    if (ec < 0)
        bc = 1, ec = 0;  // no characters
    std::vector<int64_t> widths_all, heights_all, depths_all;
    int64_t quad = 0;
    for (int c = bc; c <= ec; c++)
        if (present[c]) {
            widths_all.push_back(chars[c].width);
            heights_all.push_back(chars[c].height);
            depths_all.push_back(chars[c].depth);
            quad = std::max(quad, chars[c].width);
        }
    // Widths are kept exactly: never merged (at most 256 distinct values).
    std::vector<int64_t> widths = table_values(widths_all, CODES, true);
    if (widths.size() > MAX_WIDTHS) {
        fault = "more than 255 different widths";
        return {};
    }
    std::vector<int64_t> heights = table_values(heights_all, MAX_HEIGHTS, false);
    std::vector<int64_t> depths = table_values(depths_all, MAX_HEIGHTS, false);
    int nc = ec - bc + 1;
    int nw = static_cast<int>(widths.size()) + 1, nh = static_cast<int>(heights.size()) + 1;
    int nd = static_cast<int>(depths.size()) + 1, ni = 1;
    int lf = 6 + LH + nc + nw + nh + nd + ni + NP;

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(lf) * 4);
    for (int v : {lf, LH, bc, ec, nw, nh, nd, ni, 0, 0, 0, NP})
        put16(out, v);
    put32(out, pk.cs);   // checksum
    put32(out, pk.ds);   // design size
    for (int c = bc; c <= ec; c++) {
        if (!present[c]) {
            put32(out, 0);
            continue;
        }
        // Width index 0 marks a missing character: a width of 0 has an entry of its own.
        auto w = std::find(widths.begin(), widths.end(), chars[c].width);
        int wi = static_cast<int>(w - widths.begin()) + 1;
        out.push_back(static_cast<uint8_t>(wi));
        out.push_back(static_cast<uint8_t>(nearest(heights, chars[c].height) << 4
                                           | nearest(depths, chars[c].depth)));
        out.push_back(0);
        out.push_back(0);
    }
    put_table(out, widths);
    put_table(out, heights);
    put_table(out, depths);
    put32(out, 0);  // italic[0]
    for (int i = 0; i < NP; i++)
        put32(out, i == 5 ? quad : 0);  // only the quad: the em of the widest character
    return out;
}
