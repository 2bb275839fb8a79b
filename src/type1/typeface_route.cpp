// typeface_route: the virtual fonts are made from what the run itself knows:
// each record's placeholder font (its size and height), the catalogue's
// factor of its kind, and the width that its PK packet is given (the same
// computation); nothing is read back from the PK files.
//
// Where a character lands: the glyph font driver scales the design grid to
// the character's box, w = W f wide and h = H f high (W the placeholder's
// size, H its height from its checksum, f the kind's factor), whose left edge
// lies (w - W) / 2 left of the reference point and whose top lies
// h - h / 5 - (w - W) / 2 above the baseline (h - (w - W) / 2 for Vorsteg
// input). The PK glyph rounds these to pixels; here they stay exact. The
// typeface's Type 1 font (an em of 1 / FontMatrix units: 500 from pzmake; the
// parts keep its FontMatrix) is set at size w: its glyph covers the box's width, and its height when H = W (a placeholder loaded at
// another size than its height keeps the glyph's proportions). The virtual
// font puts the font's baseline where the box's top is 0.8 w above it; the
// font itself stands its glyphs on the source font's baseline (pzmake), so
// they come out (em_top - 0.8) em above the PK glyphs, where the source font
// sets them beside Latin text.
#include "type1/typeface_route.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "base/host.h"
#include "base/molveran.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "dvi/pk_checksum.h"
#include "pk/catalogue.h"
#include "pk/pk_write.h"
#include "pk/pk_metrics.h"
#include "tfm/tfm_run.h"
#include "tfm/tfm_write.h"
#include "tfm/vf_write.h"
#include "type1/glyph_names.h"
#include "type1/pfb_read.h"
#include "type1/pfb_write.h"

namespace {

constexpr int SUBFONT_CHARS = 256;      // characters of a font of one typeface
constexpr double FIX = 1048576.0;       // a fix_word's unit
constexpr double GRID_TOP = 0.8;        // the box top above the Type 1 font's baseline, in ems of w

struct typeface {
    std::string pfb;             // absolute name of its .pfb
    std::map<int, uint64_t> uses;  // index -> how often the virtual fonts set it
    std::vector<int> order;        // the indices by use, most used first (then by index)
    std::map<int, int> slot_of;    // index -> 256 subfont + code, its place in `order`
    std::vector<uint32_t> checksums;  // per font of 256: a hash of its indices, the checksum
                                      // of its TFM file and the end of its FontName
};

}  // namespace

// Module state. Initial values in brackets.
static struct {
    int typeface_of[CATALOGUE_KINDS];       // per kind: index into typefaces, -1 none [-1]
    std::vector<typeface> typefaces;        // the distinct Type 1 fonts found [empty]
} route;

void reset_typeface_route()
{
    for (int& t : route.typeface_of)
        t = -1;
    route.typefaces.clear();
}

// name.pz -> name.pfb (any case of the extension); "" when the name has none.
static std::string pfb_beside(const std::string& pz)
{
    size_t n = pz.size();
    if (n < 3 || pz[n - 3] != '.' || (pz[n - 2] | 0x20) != 'p' || (pz[n - 1] | 0x20) != 'z')
        return "";
    return pz.substr(0, n - 2) + "pfb";
}

void find_typeface_fonts()
{
    reset_typeface_route();
    std::map<std::string, int> known;
    for (int kind = 0; kind < CATALOGUE_KINDS; kind++) {
        std::string pfb = pfb_beside(glyph_font_native_path(kind));
        if (pfb.empty())
            continue;
        char native[4096];
        if (!host_resolve_read(pfb.c_str(), native, sizeof native))
            continue;
        std::string full = host_absolute_path(native);
        if (full.empty())
            continue;
        auto it = known.find(full);
        if (it == known.end()) {
            it = known.emplace(full, static_cast<int>(route.typefaces.size())).first;
            route.typefaces.push_back({full, {}, {}, {}, {}});
        }
        route.typeface_of[kind] = it->second;
    }
}

static int32_t font_end(int font_no)
{
    int32_t end = (font_no + 1) * 128;
    return end < dvi_chars.used_count ? end : dvi_chars.used_count;
}

bool typeface_route_takes(int font_no)
{
    for (int32_t j = font_no * 128; j < font_end(font_no); j++) {
        const used_char& r = dvi_chars.used_chars[j];
        if (r.kind >= CATALOGUE_KINDS || route.typeface_of[r.kind] < 0 || find_font(r.font) == nullptr)
            return false;
    }
    return true;
}

static std::string subfont_name(int typeface_no, int subfont)
{
    char name[PREFIX_MAX + 24];
    std::snprintf(name, sizeof name, "%sf%ds%02d", options.pk_prefix, typeface_no, subfont);
    return name;
}

static int32_t to_fix(double points, double size)
{
    double v = points / size * FIX;
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

void typeface_route_add(int font_no)
{
    for (int32_t j = font_no * 128; j < font_end(font_no); j++) {
        const used_char& r = dvi_chars.used_chars[j];
        uint32_t n = dvi_chars.use_counts != nullptr ? dvi_chars.use_counts[j] : 0;
        route.typefaces[static_cast<size_t>(route.typeface_of[r.kind])].uses[r.code] += n;
    }
}

static uint32_t codes_hash(const std::vector<int>& indices);

void assign_typeface_slots()
{
    // The most used characters share the first fonts, so that text seldom
    // changes fonts (fewer font changes in the PDF's pages).
    for (typeface& t : route.typefaces) {
        t.order.clear();
        for (const auto& u : t.uses)
            t.order.push_back(u.first);
        std::stable_sort(t.order.begin(), t.order.end(),
                         [&t](int a, int b) { return t.uses.at(a) > t.uses.at(b); });
        for (size_t slot = 0; slot < t.order.size(); slot++)
            t.slot_of[t.order[slot]] = static_cast<int>(slot);
        t.checksums.clear();
        for (size_t first = 0; first < t.order.size(); first += SUBFONT_CHARS) {
            size_t end = std::min(t.order.size(), first + SUBFONT_CHARS);
            t.checksums.push_back(codes_hash(std::vector<int>(t.order.begin() + static_cast<long>(first),
                                                              t.order.begin() + static_cast<long>(end))));
        }
    }
}

std::vector<uint8_t> make_typeface_vf(int font_no)
{
    const double size = dvi_fonts.pk_scaled_size;
    const double points_per_unit = dvi_inches_per_unit() * 72.27;
    vf_font vf{};
    vf.checksum = generated_font_checksum(font_no);
    vf.design_size = static_cast<uint32_t>(pk_design_size * FIX + 0.5);
    vf.comment = "molveran";
    std::map<std::pair<std::string, uint32_t>, int> local;
    for (int32_t j = font_no * 128; j < font_end(font_no); j++) {
        const used_char& r = dvi_chars.used_chars[j];
        const font_entry* e = find_font(r.font);
        const double factor = catalogue[r.kind].scale / 10000.0;
        const double w = e->scaled_size * points_per_unit * factor;
        const double h = e->checksum / FIX * factor;
        const double hoff = (w - e->scaled_size * points_per_unit) / 2;
        const double depth = dvi_pass.vorsteg_input ? 0 : h / 5;
        const double top = h - depth - hoff;  // the grid's top above the baseline
        const int typeface_no = route.typeface_of[r.kind];
        const int slot = route.typefaces[static_cast<size_t>(typeface_no)].slot_of.at(r.code);
        const int subfont = slot / SUBFONT_CHARS;
        const std::string name = subfont_name(typeface_no, subfont);
        const uint32_t scale = static_cast<uint32_t>(to_fix(w, size));
        auto it = local.find({name, scale});
        if (it == local.end()) {
            it = local.emplace(std::make_pair(name, scale), static_cast<int>(vf.fonts.size())).first;
            vf.fonts.push_back({name, route.typefaces[static_cast<size_t>(typeface_no)].checksums.at(
                                          static_cast<size_t>(subfont)), scale, vf.design_size});
        }
        const double char_width = e->scaled_size * 1.52587890625e-05;  // as the PK packet has it
        vf_char c{};
        c.cc = static_cast<int>(j % 128);
        c.tfm = static_cast<uint32_t>(pk_tfm_exact(char_width, size));
        c.font = it->second;
        c.code = slot % SUBFONT_CHARS;
        c.right = to_fix(-hoff, size);
        c.down = to_fix(GRID_TOP * w - top, size);
        vf.chars.push_back(c);
    }
    return make_vf(vf);
}

std::string vf_file_name(int font_no)
{
    std::string pk = pk_sibling_name(font_no, ".vf");
    size_t slash = pk.find_last_of("/\\");
    if (pk.empty())
        return "";
    return slash == std::string::npos ? "vf/" + pk : pk.substr(0, slash + 1) + "vf/" + pk.substr(slash + 1);
}

// The directory of the PK files with a trailing separator ("" for none).
static std::string pk_directory()
{
    std::string first = pk_sibling_name(0, ".pk");
    size_t slash = first.find_last_of("/\\");
    return slash == std::string::npos ? "" : first.substr(0, slash + 1);
}

// The TFM of a subfont: its characters one em wide, 0.8 em high and 0.2 em
// deep (the placement is the virtual font's).
static std::vector<uint8_t> subfont_tfm(const std::vector<int>& codes, uint32_t checksum)
{
    pk_metrics m{};
    m.ds = static_cast<uint32_t>(pk_design_size * FIX + 0.5);
    m.cs = checksum;
    m.hppp = m.vppp = 65536;  // one pixel per point: ten pixels to the em
    for (int c : codes)
        m.chars.push_back({c, 1u << 20, 10, 10, 10, 0, 8});
    std::string fault;
    std::vector<uint8_t> tfm = make_tfm(m, fault);
    if (!fault.empty())
        fatal("Unexpected error!");
    return tfm;
}

[[noreturn]] static void typeface_failed(const std::string& path, const std::string& reason)
{
    std::string message = "Cannot read the Type 1 font " + path + ": " + reason;
    fatal(message.c_str());
}

static void read_typeface(const typeface& t, pfb_glyph_set& glyphs)
{
    FILE* f = std::fopen(t.pfb.c_str(), "rb");
    if (f == nullptr)
        typeface_failed(t.pfb, std::strerror(errno));
    byte_string bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        typeface_failed(t.pfb, "read error");
    std::set<std::string> wanted;
    for (int index : t.order) {
        std::string name = char_glyph_name(index);
        if (!name.empty())
            wanted.insert(name);
    }
    std::string fault = parse_pfb(bytes, glyphs, &wanted);
    if (!fault.empty())
        typeface_failed(t.pfb, fault);
}

// FNV-1a of the subfont's indices, so that subfonts of other documents, which
// hold other characters, never share a FontName with this one.
static uint32_t codes_hash(const std::vector<int>& indices)
{
    uint32_t h = 2166136261u;
    for (int v : indices)
        for (int k = 0; k < 4; k++)
            h = (h ^ (static_cast<uint32_t>(v) >> (8 * k) & 0xFF)) * 16777619u;
    return h;
}

void write_typeface_fonts(std::string& map)
{
    const std::string dir = pk_directory();
    for (size_t q = 0; q < route.typefaces.size(); q++) {
        const typeface& t = route.typefaces[q];
        if (t.order.empty())
            continue;
        pfb_glyph_set glyphs;
        read_typeface(t, glyphs);
        const std::vector<int>& indices = t.order;
        for (size_t first = 0; first < indices.size(); first += SUBFONT_CHARS) {
            const int subfont = static_cast<int>(first / SUBFONT_CHARS);
            std::vector<int> part(indices.begin() + static_cast<long>(first),
                                  indices.begin() + static_cast<long>(std::min(indices.size(), first + SUBFONT_CHARS)));
            const std::string name = subfont_name(static_cast<int>(q), subfont);
            pfb_font font{};
            char hash[16];
            const uint32_t checksum = t.checksums.at(static_cast<size_t>(subfont));
            std::snprintf(hash, sizeof hash, "%08X", static_cast<unsigned>(checksum));
            font.name = glyphs.font_name + "-" + name + "-" + hash;
            font.notice = "A part of " + glyphs.font_name + ", for one document, by molveran.";
            font.units = glyphs.units;
            // The box of the part's own glyphs (the typeface's where one cannot
            // be read): drivers give it as the text's height.
            bool boxed = true, any = false;
            std::vector<int> codes;
            for (size_t k = 0; k < part.size(); k++) {
                pfb_glyph g{static_cast<int>(k), char_glyph_name(part[k]), {}};
                codes.push_back(static_cast<int>(k));
                if (g.name.empty() || !pfb_charstring(glyphs, g.name, g.charstring))
                    continue;
                int32_t b[4];
                if (charstring_box(g.charstring, b)) {
                    font.bbox[0] = any ? std::min(font.bbox[0], b[0]) : b[0];
                    font.bbox[1] = any ? std::min(font.bbox[1], b[1]) : b[1];
                    font.bbox[2] = any ? std::max(font.bbox[2], b[2]) : b[2];
                    font.bbox[3] = any ? std::max(font.bbox[3], b[3]) : b[3];
                    any = true;
                } else {
                    boxed = false;
                }
                font.glyphs.push_back(std::move(g));
            }
            if (!boxed || !any)
                std::memcpy(font.bbox, glyphs.bbox, sizeof font.bbox);
            write_generated_file("Cannot create the TFM file!", dir + name + ".tfm", subfont_tfm(codes, checksum));
            write_generated_file("Cannot create the Type 1 font!", dir + name + ".pfb", make_pfb(font));
            map += name + " " + font.name + " <" + name + ".pfb\n";
        }
    }
}
