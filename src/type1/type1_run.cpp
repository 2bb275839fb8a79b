// type1_run: the fonts are made one generated font at a time, from the sizes
// its PK file carries (read back) and the outlines that the driver decodes for
// its characters (service FD_OUTLINE). Each glyph is placed so that, at the
// scaled size of the font's definition in the DVI, it covers the box of its PK
// character: design units scale to the bitmap's columns and rows, which lie
// hoff columns left of and voff rows above the reference point; a pixel is
// 65536 / ppp design-size points, and the font's unit is 1/TYPE1_UNITS of that
// size. The advance is the character's TFM width.
#include "type1/type1_run.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/molveran.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "fontdrv/fontdrv.h"
#include "gb/gb2312.h"
#include "pk/catalogue.h"
#include "pk/pk_write.h"
#include "tfm/tfm_run.h"
#include "type1/glyph_shape.h"
#include "type1/pfb_write.h"

namespace {

enum kind_outlines : uint8_t { KIND_UNKNOWN, KIND_OUTLINE, KIND_BITMAP };

}  // namespace

// Module state.
static struct {
    int open_kind;                              // kind whose glyph font the driver holds, -1 none [-1]
    kind_outlines kinds[CATALOGUE_KINDS];       // what each kind's glyph font holds [KIND_UNKNOWN]
    std::vector<fontdrv_element> elements;      // the outline service's buffer, grown as needed
} t1 = {-1, {}, {}};

void reset_type1_run()
{
    if (t1.open_kind >= 0)
        fontdrv_close();
    t1.open_kind = -1;
    for (kind_outlines& k : t1.kinds)
        k = KIND_UNKNOWN;
    std::vector<fontdrv_element>().swap(t1.elements);
}

static void use_kind(int kind)
{
    if (t1.open_kind == kind)
        return;
    if (t1.open_kind >= 0)
        fontdrv_close();
    t1.open_kind = -1;
    open_glyph_font(kind);
    t1.open_kind = kind;
}

static int glyph_number(const used_char& r)
{
    if (r.kind == 1)
        return r.code;
    return r.code - (r.kind % 2 == 0 ? level1_start : level2_start);
}

[[noreturn]] static void outline_failed(uint16_t status, const used_char& r)
{
    char message[128];
    std::snprintf(message, sizeof message,
                  "failed to read the outline of the character. Error code=%d, char code=%d", (int)status,
                  (r.code / 94 + 1) * 100 + (r.code % 94 + 1));
    fatal(message);
}

// The outline of record r into t1.elements; false when its glyph font holds
// bitmaps. Sets the design grid.
static bool outline_of(const used_char& r, size_t& count, int& design_width, int& design_height)
{
    use_kind(r.kind);
    for (;;) {
        if (t1.elements.empty())
            t1.elements.resize(512);
        fontdrv_request q{};
        q.service = FD_OUTLINE;
        q.char_index = static_cast<int16_t>(glyph_number(r));
        q.elements = t1.elements.data();
        q.element_room = static_cast<uint32_t>(t1.elements.size());
        uint16_t status = fontdrv_call(q);
        if (status == ST_UNSUPPORTED)
            return false;
        if (status == ST_WORK_FULL && q.element_count > q.element_room) {
            t1.elements.resize(q.element_count);
            continue;
        }
        if (status != 0)
            outline_failed(status, r);
        count = q.element_count;
        design_width = q.box_width;
        design_height = q.box_height;
        return true;
    }
}

// The GB 2312 position of an index (Vorsteg input has five more rows of symbols
// before the characters, which have no code point).
static uint32_t code_point(int index)
{
    if (vorsteg_input && index >= 1410)
        return index >= level1_start ? gb_to_unicode(index - (level1_start - 1410)) : 0;
    return gb_to_unicode(index);
}

// uniXXXX (uXXXXX beyond the BMP), with ".1", ".2", ... for a second copy of
// a character in the font (the same character at another size); gNNNN for an
// index without a code point.
static std::string glyph_name(int index, std::set<std::string>& taken)
{
    char base[24];
    uint32_t cp = code_point(index);
    if (cp == 0)
        std::snprintf(base, sizeof base, "g%d", index);
    else
        std::snprintf(base, sizeof base, cp > 0xFFFF ? "u%05X" : "uni%04X", (unsigned)cp);
    std::string name = base;
    for (int copy = 1; !taken.insert(name).second; copy++)
        name = std::string(base) + "." + std::to_string(copy);
    return name;
}

static std::string font_name(int font_no, uint32_t checksum)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d-%08X", options.pk_prefix, font_no, (unsigned)checksum);
    return name;
}

// The Type 1 font of generated font font_no; false (nothing made) when one of
// its characters comes from a bitmap glyph font.
static bool make_font(int font_no, const pk_metrics& pk, pfb_font& font)
{
    font.name = font_name(font_no, pk.cs);
    font.units = TYPE1_UNITS;
    bool any = false;
    std::set<std::string> names;
    double ds_points = pk.ds / 1048576.0;
    double kx = TYPE1_UNITS * 65536.0 / (pk.hppp * ds_points);
    double ky = TYPE1_UNITS * 65536.0 / (pk.vppp * ds_points);
    for (size_t cc = 0; cc < pk.chars.size(); cc++) {
        const pk_char_metrics& m = pk.chars[cc];
        int32_t j = font_no * 128 + static_cast<int32_t>(cc);
        if (m.cc != static_cast<int>(cc) || j >= used_count)
            fatal("Unexpected error!");
        const used_char& r = used_chars[j];
        size_t count = 0;
        int dw = 0, dh = 0;
        if (t1.kinds[r.kind] == KIND_BITMAP || !outline_of(r, count, dw, dh)) {
            t1.kinds[r.kind] = KIND_BITMAP;
            return false;
        }
        t1.kinds[r.kind] = KIND_OUTLINE;
        glyph_placement place{m.width * kx / dw, -m.hoff * kx, -m.height * ky / dh, m.voff * ky};
        int32_t advance = static_cast<int32_t>(m.tfm / 1048576.0 * TYPE1_UNITS + 0.5);
        type1_glyph g = make_glyph(t1.elements.data(), count, place, advance);
        if (!g.empty) {
            int32_t* b = font.bbox;
            b[0] = any ? std::min(b[0], g.llx) : g.llx;
            b[1] = any ? std::min(b[1], g.lly) : g.lly;
            b[2] = any ? std::max(b[2], g.urx) : g.urx;
            b[3] = any ? std::max(b[3], g.ury) : g.ury;
            any = true;
        }
        font.glyphs.push_back({m.cc, glyph_name(r.code, names), std::move(g.charstring)});
    }
    return true;
}

// <directory of the PK files>/<prefix>.map
static std::string map_file_name()
{
    std::string first = pk_sibling_name(0, ".pk");
    size_t slash = first.find_last_of("/\\");
    return (slash == std::string::npos ? "" : first.substr(0, slash + 1)) + options.pk_prefix + ".map";
}

static void remove_generated(const std::string& path)
{
    if (path.empty() || host_same_file(path.c_str(), options.infile) || host_same_file(path.c_str(), options.outfile))
        return;
    host_remove_file(path.c_str());
}

void make_type1_fonts()
{
    if (pk_font_count == 0)
        return;
    if (!options.type1) {
        for (int i = 0; i < pk_font_count; i++)
            remove_generated(pk_sibling_name(i, ".pfb"));
        remove_generated(map_file_name());
        return;
    }
    std::string map;
    for (int i = 0; i < pk_font_count; i++) {
        pk_metrics pk;
        read_generated_pk(i, pk);
        pfb_font font{};
        std::string pfb = pk_sibling_name(i, ".pfb");
        if (!make_font(i, pk, font)) {
            remove_generated(pfb);
            continue;
        }
        write_generated_file("Cannot create the Type 1 font!", pfb, make_pfb(font));
        char tfm_name[PREFIX_MAX + 16];
        std::snprintf(tfm_name, sizeof tfm_name, "%s%03d", options.pk_prefix, i);
        map += std::string(tfm_name) + " " + font.name + " <" + pfb.substr(pfb.find_last_of("/\\") + 1) + "\n";
    }
    if (t1.open_kind >= 0)
        fontdrv_close();
    t1.open_kind = -1;
    write_generated_file("Cannot create the map file!", map_file_name(), byte_string(map.begin(), map.end()));
}
