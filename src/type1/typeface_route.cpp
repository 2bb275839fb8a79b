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
// typeface's Type 1 font puts the grid's top 800 units above its baseline on
// an em of 1000 units, so at size w its glyph covers the box (when H = W; a
// placeholder loaded at another size than its height keeps the glyph's
// proportions, as wide as the box and centred on it).
#include "type1/typeface_route.h"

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
#include "tfm/pk_metrics.h"
#include "tfm/tfm_run.h"
#include "tfm/tfm_write.h"
#include "tfm/vf_write.h"
#include "type1/glyph_names.h"

namespace {

constexpr int SUBFONT_CHARS = 256;      // characters of a font of one typeface
constexpr double FIX = 1048576.0;       // a fix_word's unit
constexpr double GRID_TOP = 0.8;        // the Type 1 font's grid top above its baseline, in ems
constexpr size_t FONT_HEAD = 4096;      // bytes of a .pfb searched for its FontName

struct typeface {
    std::string pfb;        // absolute name of its .pfb
    std::string font_name;  // its FontName
};

}  // namespace

// Module state. Initial values in brackets.
static struct {
    int typeface_of[CATALOGUE_KINDS];       // per kind: index into typefaces, -1 none [-1]
    std::vector<typeface> typefaces;        // the distinct Type 1 fonts found [empty]
    std::set<std::pair<int, int>> used;     // (typeface, subfont) the virtual fonts set [empty]
} route;

void reset_typeface_route()
{
    for (int& t : route.typeface_of)
        t = -1;
    route.typefaces.clear();
    route.used.clear();
}

// The FontName of the .pfb `path` (from its first text segment), "" when it
// is not a .pfb that names its font.
static std::string pfb_font_name(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "";
    char head[FONT_HEAD + 1];
    size_t n = std::fread(head, 1, FONT_HEAD, f);
    std::fclose(f);
    head[n] = '\0';
    if (n < 6 || static_cast<unsigned char>(head[0]) != 0x80 || head[1] != 1)
        return "";
    for (size_t i = 6; i < n; i++)
        if (head[i] == '\0')
            head[i] = ' ';
    const char* key = std::strstr(head + 6, "/FontName");
    if (key == nullptr)
        return "";
    const char* p = key + 9;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p != '/')
        return "";
    const char* end = ++p;
    while (*end != '\0' && std::strchr(" \t\r\n/()<>[]{}%", *end) == nullptr)
        end++;
    return std::string(p, end);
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
            std::string name = pfb_font_name(full);
            if (name.empty())
                continue;
            it = known.emplace(full, static_cast<int>(route.typefaces.size())).first;
            route.typefaces.push_back({full, name});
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
        const int subfont = r.code / SUBFONT_CHARS;
        route.used.insert({typeface_no, subfont});
        const std::string name = subfont_name(typeface_no, subfont);
        const uint32_t scale = static_cast<uint32_t>(to_fix(w, size));
        auto it = local.find({name, scale});
        if (it == local.end()) {
            it = local.emplace(std::make_pair(name, scale), static_cast<int>(vf.fonts.size())).first;
            vf.fonts.push_back({name, 0, scale, vf.design_size});
        }
        const double char_width = e->scaled_size * 1.52587890625e-05;  // as the PK packet has it
        vf_char c{};
        c.cc = static_cast<int>(j % 128);
        c.tfm = static_cast<uint32_t>(pk_tfm_exact(char_width, size));
        c.font = it->second;
        c.code = r.code % SUBFONT_CHARS;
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

// A TFM of 256 characters one em wide, 0.8 em high and 0.2 em deep.
static std::vector<uint8_t> subfont_tfm()
{
    pk_metrics m{};
    m.ds = static_cast<uint32_t>(pk_design_size * FIX + 0.5);
    m.cs = 0;
    m.hppp = m.vppp = 65536;  // one pixel per point: ten pixels to the em
    for (int c = 0; c < SUBFONT_CHARS; c++)
        m.chars.push_back({c, 1u << 20, 10, 10, 10, 0, 8});
    std::string fault;
    std::vector<uint8_t> tfm = make_tfm(m, fault);
    if (!fault.empty())
        fatal("Unexpected error!");
    return tfm;
}

static std::string encoding_name(int subfont)
{
    char name[32];
    std::snprintf(name, sizeof name, "Molveran%s%02d", dvi_pass.vorsteg_input ? "Vorsteg" : "GB", subfont);
    return name;
}

static std::vector<uint8_t> encoding_file(int subfont)
{
    std::string text = "% GB indices " + std::to_string(subfont * SUBFONT_CHARS) + " to " +
                       std::to_string(subfont * SUBFONT_CHARS + SUBFONT_CHARS - 1) + ", written by molveran\n/" +
                       encoding_name(subfont) + " [\n";
    for (int c = 0; c < SUBFONT_CHARS; c++) {
        std::string name = char_glyph_name(subfont * SUBFONT_CHARS + c);
        text += "/" + (name.empty() ? std::string(".notdef") : name) + (c % 8 == 7 ? "\n" : " ");
    }
    text += "] def\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

void write_typeface_fonts(std::string& map)
{
    if (route.used.empty())
        return;
    const std::string dir = pk_directory();
    char native[4096];
    if (!host_native_path(dir.empty() ? "." : dir.c_str(), native, sizeof native))
        fatal("PK file path too long!");
    std::string full_dir = host_absolute_path(native);
    if (full_dir.empty())
        full_dir = dir;
    else
        full_dir += "/";
    const std::vector<uint8_t> tfm = subfont_tfm();
    std::set<int> encodings;
    for (const auto& u : route.used) {
        const int subfont = u.second;
        std::string enc = options.pk_prefix + std::string("s") + (subfont < 10 ? "0" : "") + std::to_string(subfont) + ".enc";
        if (encodings.insert(subfont).second)
            write_generated_file("Cannot create the encoding file!", dir + enc, encoding_file(subfont));
        const std::string name = subfont_name(u.first, subfont);
        write_generated_file("Cannot create the TFM file!", dir + name + ".tfm", tfm);
        const typeface& t = route.typefaces[static_cast<size_t>(u.first)];
        map += name + " " + t.font_name + " \"" + encoding_name(subfont) + " ReEncodeFont\" <" + full_dir + enc +
               " <" + t.pfb + "\n";
    }
}
