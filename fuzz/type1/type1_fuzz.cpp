// type1_fuzz: the Type 1 path of a run (-t) on a fuzzed glyph font file: the
// outline service, the contour handling, the charstrings and the PFB writer,
// with the TFM files and the map file beside them; and the contour union on
// the same characters' outlines directly.
//
// Input: 8 control bytes; the length n of a Type 1 font (2 bytes, least
// significant first) and its n bytes, f.pfb beside the glyph font file when n
// is not 0 (the typeface route: virtual fonts over parts of it); then the glyph
// font file image (f.pz, the file of kinds 0 and 1: level-1 characters from
// its first index, symbols by full index).
//   byte 0  bits 0-1  -r72, -r150, -r300, -r100x200
//           bit 2     -j2 (else -j1)
//           bit 3     messages on (no -q)
//           bit 4     the characters at a second size too
//           bits 5-7  the catalogue's factor: 1.0 0.5 2.0 0.1 1.25 3.0 0.75 (none)
//   byte 1  the size: 1 to 48 points, from 240 on 60 to 195 points
//   bytes 2-7 six characters: bit 7 a symbol (rows 1-2, full index), else level 1
//           (rows 16-17); bits 0-6 the index in that range
// After status 0 the files beside the PK files must be sound (check_font_files):
// a Type 1 font or a virtual font for every PK file when the image is an
// outline file or has a Type 1 font beside it, else none. After a run of either status the outlines of the first three
// characters (those the outline service gives) go through remove_overlaps, which must
// leave the outline as it was or give one whose even-odd fill is the nonzero
// fill of the original (sampled away from the edges), inside its box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "contour_union.h"
#include "font_files.h"
#include "fontdrv/fontdrv.h"
#include "inproc.h"
#include "support/dvi_builder.h"

#include <sys/stat.h>

namespace {

constexpr size_t CONTROL = 8;  // and the Type 1 font's length
constexpr int CHARS = 6;
const char* const resolutions[] = {"-r72", "-r150", "-r300", "-r100x200"};
const char* const factors[] = {" 1.0", " 0.5", " 2.0", " 0.1", " 1.25", " 3.0", " 0.75", ""};

// ---- the union check ----

struct edge {
    grid_point a, b;
};

double bend_of(grid_point p0, const outline_segment& s)
{
    return std::max(std::hypot(p0.x - 2 * s.c1.x + s.c2.x, p0.y - 2 * s.c1.y + s.c2.y),
                    std::hypot(s.c1.x - 2 * s.c2.x + s.to.x, s.c1.y - 2 * s.c2.y + s.to.y));
}

// The outline as chords no more than 0.02 units off its curves (at most 256 a curve; `error` the most any is off).
std::vector<edge> chords(const outline& shape, double& error)
{
    std::vector<edge> out;
    for (const outline_contour& c : shape) {
        grid_point pen = c.start;
        std::vector<outline_segment> segments = c.segments;
        segments.push_back({false, {}, {}, c.start});
        for (const outline_segment& s : segments) {
            if (!s.curve) {
                out.push_back({pen, s.to});
            } else {
                double bend = bend_of(pen, s);
                int n = static_cast<int>(std::min(256.0, std::max(1.0, std::ceil(std::sqrt(0.75 * bend / 0.02)))));
                error = std::max(error, 0.75 * bend / (double(n) * n));
                grid_point prev = pen;
                for (int j = 1; j <= n; j++) {
                    double t = double(j) / n, u = 1 - t;
                    grid_point p{u * u * u * pen.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.to.x,
                                 u * u * u * pen.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.to.y};
                    out.push_back({prev, p});
                    prev = p;
                }
            }
            pen = s.to;
        }
    }
    return out;
}

int winding(const std::vector<edge>& edges, grid_point p)
{
    int w = 0;
    for (const edge& e : edges) {
        double c = (e.b.x - e.a.x) * (p.y - e.a.y) - (e.b.y - e.a.y) * (p.x - e.a.x);
        if (e.a.y <= p.y && e.b.y > p.y && c > 0)
            w++;
        else if (e.a.y > p.y && e.b.y <= p.y && c < 0)
            w--;
    }
    return w;
}

double distance(const std::vector<edge>& edges, grid_point p)
{
    double best = 1e300;
    for (const edge& e : edges) {
        double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? std::clamp(((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(e.a.x + t * dx - p.x, e.a.y + t * dy - p.y));
    }
    return best;
}

bool same_outline(const outline& a, const outline& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (!(a[i].start == b[i].start) || a[i].segments.size() != b[i].segments.size())
            return false;
        for (size_t k = 0; k < a[i].segments.size(); k++) {
            const outline_segment &s = a[i].segments[k], &t = b[i].segments[k];
            if (s.curve != t.curve || !(s.to == t.to) || (s.curve && (!(s.c1 == t.c1) || !(s.c2 == t.c2))))
                return false;
        }
    }
    return true;
}

outline outline_of(const std::vector<fontdrv_element>& elements)
{
    outline shape;
    bool open = false;
    for (const fontdrv_element& e : elements) {
        auto pt = [&](int k) { return grid_point{double(e.x[k]), double(e.y[k])}; };
        if (e.kind == FE_MOVE) {
            shape.push_back({pt(0), {}});
            open = true;
        } else if (e.kind == FE_CLOSE) {
            open = false;
        } else if (open && e.kind == FE_LINE) {
            shape.back().segments.push_back({false, {}, {}, pt(0)});
        } else if (open && e.kind == FE_CURVE) {
            shape.back().segments.push_back({true, pt(0), pt(1), pt(2)});
        }
    }
    return shape;
}

void check_union(const std::vector<fontdrv_element>& elements)
{
    outline original = outline_of(elements), shape = original;
    union_result r = remove_overlaps(shape);
    if (r != UNION_MERGED) {
        FUZZ_CHECK(same_outline(shape, original), "the outline changed without a merge");
        return;
    }
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    auto widen = [&](grid_point p) {
        lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
    };
    for (const outline_contour& c : original) {
        widen(c.start);
        for (const outline_segment& s : c.segments) {
            widen(s.to);
            if (s.curve)
                widen(s.c1), widen(s.c2);
        }
    }
    double extent = std::max(hi_x - lo_x, hi_y - lo_y), slack = 1e-6 * std::max(1.0, extent);
    // A curve's part is inside the hull of the curve's points, a crossing inside both edges' boxes.
    for (const outline_contour& c : shape) {
        auto inside = [&](grid_point p) {
            return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= lo_x - slack && p.x <= hi_x + slack &&
                   p.y >= lo_y - slack && p.y <= hi_y + slack;
        };
        FUZZ_CHECK(inside(c.start), "a merged contour starts outside the outline's box");
        for (const outline_segment& s : c.segments)
            FUZZ_CHECK(inside(s.to) && (!s.curve || (inside(s.c1) && inside(s.c2))),
                       "a merged contour leaves the outline's box");
    }
    // The union flattens curves into at most 64 chords 0.1 units off them; its
    // pieces follow those chords' crossings.
    double error = 0;
    std::vector<edge> before = chords(original, error), after = chords(shape, error);
    for (const outline_contour& c : original) {
        grid_point pen = c.start;
        for (const outline_segment& s : c.segments) {
            if (s.curve)
                error = std::max(error, std::max(0.1, 0.75 * bend_of(pen, s) / 4096.0));
            pen = s.to;
        }
    }
    double margin = 0.5 + 4 * error + slack;
    constexpr int N = 16;
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            grid_point p{lo_x + (hi_x - lo_x) * (i + 0.382) / N, lo_y + (hi_y - lo_y) * (j + 0.618) / N};
            if (distance(before, p) < margin || distance(after, p) < margin)
                continue;
            bool filled = winding(before, p) != 0, even_odd = winding(after, p) % 2 != 0;
            FUZZ_CHECK(filled == even_odd, "the union " + std::string(even_odd ? "fills" : "leaves out") + " (" +
                                               std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        }
}

// The outlines of the chosen characters, straight from the outline service.
void check_unions(const std::string& image, const std::vector<int>& glyphs)
{
    driver_state* d = fontdrv_new_driver();
    FUZZ_CHECK(d != nullptr, "no driver");
    std::vector<uint8_t> index(15044);
    fontdrv_request q{};
    q.service = FD_OPEN;
    q.file_name = image.c_str();
    q.work_size = 65520;
    q.index_area = index.data();
    q.index_entries = static_cast<uint16_t>(index.size() / 4);
    if (fontdrv_entry(*d, q) == 0) {
        std::vector<fontdrv_element> elements(4096);
        std::vector<int> done;
        for (int g : glyphs) {
            if (done.size() == 3 || std::find(done.begin(), done.end(), g) != done.end())
                continue;  // three characters are enough for the time they take
            done.push_back(g);
            fontdrv_request o{};
            o.service = FD_OUTLINE;
            o.char_index = static_cast<int16_t>(g);
            o.elements = elements.data();
            o.element_room = static_cast<uint32_t>(elements.size());
            if (fontdrv_entry(*d, o) != 0 || o.element_count > 4096)
                continue;
            check_union(std::vector<fontdrv_element>(elements.begin(), elements.begin() + o.element_count));
        }
    }
    fontdrv_delete_driver(d);
}

bool ends_with(const std::string& s, const char* tail)
{
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool set_up()
{
    return setenv("CCPKPATH", (scratch_dir() + "pk/dpi$d").c_str(), 1) == 0 &&
           setenv("CCHZPATH", (scratch_dir() + "hz").c_str(), 1) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CONTROL + 2)
        return 0;
    const size_t pfb_size = std::min<size_t>(size - CONTROL - 2, data[CONTROL] | data[CONTROL + 1] << 8);
    const uint8_t* pfb = data + CONTROL + 2;
    const uint8_t* font = pfb + pfb_size;
    const size_t font_size = size - CONTROL - 2 - pfb_size;
    static const bool ready = set_up();
    (void)ready;
    const uint8_t* c = data;
    const std::string hz = scratch_dir() + "hz", image = hz + "/f.pz";
    remove_tree(hz);
    remove_tree(scratch_dir() + "pk");
    remove_tree(scratch_dir() + "out.dvi");
    FUZZ_CHECK(mkdir(hz.c_str(), 0700) == 0, "mkdir " + hz);
    write_file(image, font, font_size);
    if (pfb_size > 0)
        write_file(hz + "/f.pfb", pfb, pfb_size);
    std::string factor = factors[c[0] >> 5];
    write_file(hz + "/ccfonts.def", "f.pz" + factor + "\nf.pz" + factor + "\n");

    uint32_t points = c[1] >= 240 ? 60 + 15u * (c[1] - 240u) : 1 + c[1] % 48u;
    dvi_builder b;
    b.pre("type1 fuzz");
    b.bop(1);
    b.xxx("ZiTi=@");
    b.fnt_def(1, "ccfnt" + std::to_string(points), 0, points << 16, points << 16);
    b.fnt(1);
    std::vector<int> glyphs;  // the characters' numbers in the file
    for (int k = 0; k < CHARS; k++) {
        int index = c[2 + k] & 127;
        bool symbol = c[2 + k] & 128;
        b.pair(0x20 + (symbol ? 1 : 16) + index / 94, 0x20 + 1 + index % 94);
        glyphs.push_back(index);
    }
    if (c[0] & 16) {
        b.fnt_def(2, "ccfnt" + std::to_string(points + 3), 0, (points + 3) << 16, (points + 3) << 16);
        b.fnt(2);
        for (int k = 0; k < CHARS; k++)
            b.pair(0x20 + (c[2 + k] & 128 ? 1 : 16) + (c[2 + k] & 127) / 94, 0x20 + 1 + (c[2 + k] & 127) % 94);
    }
    b.eop();
    b.post();
    b.post_post();
    write_file(scratch_dir() + "in.dvi", b.bytes.data(), b.bytes.size());

    std::vector<std::string> args = {"-y", "-t", resolutions[c[0] & 3], c[0] & 4 ? "-j2" : "-j1"};
    if (!(c[0] & 8))
        args.push_back("-q");
    args.push_back("in.dvi");
    args.push_back("out.dvi");
    int status = run_molveran(args);
    FUZZ_CHECK(status == 0 || status == 1, "status " + std::to_string(status));
    if (status == 0) {
        std::vector<std::string> dirs;
        for (const auto& e : std::filesystem::directory_iterator(scratch_dir() + "pk"))
            dirs.push_back(e.path().string());
        FUZZ_CHECK(dirs.size() == 1, std::to_string(dirs.size()) + " PK directories");
        const std::string& pk_dir = dirs[0];
        std::vector<std::string> pk_files;
        for (const std::string& f : list_files(pk_dir)) {
            FUZZ_CHECK(ends_with(f, ".pk") || ends_with(f, ".tfm") || ends_with(f, ".pfb") || f == "tmp.map",
                       f + " left in the PK directory");
            FUZZ_CHECK(!ends_with(f, ".pfb") || pfb_size == 0 || f.compare(0, 4, "tmpf") == 0,
                       f + ": a Type 1 font of its own beside a typeface's");
            if (ends_with(f, ".pk"))
                pk_files.push_back(f);
        }
        FUZZ_CHECK(!pk_files.empty(), "no PK file");
        bool bitmaps = font_size >= 2 && (font[0] | font[1] << 8) < 0x8000;
        std::string fault = check_font_files(pk_dir, "tmp", pk_files, true,
                                             bitmaps && pfb_size == 0 ? PFB_NONE : PFB_EVERY);
        FUZZ_CHECK(fault.empty(), fault);
    }
    check_unions(image, glyphs);
    return 0;
}
