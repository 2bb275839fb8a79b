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
    std::vector<uint8_t> bitmap;                // a bitmap character as the driver renders it
    std::vector<uint8_t> work;                  // the driver's work area for it
} t1 = {-1, {}, {}, {}, {}};

void reset_type1_run()
{
    if (t1.open_kind >= 0)
        fontdrv_close();
    t1.open_kind = -1;
    for (kind_outlines& k : t1.kinds)
        k = KIND_UNKNOWN;
    std::vector<fontdrv_element>().swap(t1.elements);
    std::vector<uint8_t>().swap(t1.bitmap);
    std::vector<uint8_t>().swap(t1.work);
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
    return r.code - (r.kind % 2 == 0 ? dvi_chars.level1_start : dvi_chars.level2_start);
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
    if (dvi_pass.vorsteg_input && index >= 1410)
        return index >= dvi_chars.level1_start ? gb_to_unicode(index - (dvi_chars.level1_start - 1410)) : 0;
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

// The kind of record r's glyph font, opening the file the first time.
static kind_outlines kind_of(const used_char& r)
{
    if (t1.kinds[r.kind] == KIND_UNKNOWN) {
        size_t count;
        int dw, dh;
        t1.kinds[r.kind] = outline_of(r, count, dw, dh) ? KIND_OUTLINE : KIND_BITMAP;
    }
    return t1.kinds[r.kind];
}

// A bitmap character drawn exactly as its PK character: the driver renders it
// at the PK bitmap's size, as the PK generation did.
static type1_glyph traced_glyph(const used_char& r, const pk_char_metrics& m, const glyph_placement& place,
                                int32_t advance)
{
    use_kind(r.kind);
    size_t rows = static_cast<size_t>(m.height), columns = static_cast<size_t>(m.width);
    size_t room = std::max((columns + 7) / 8 * rows, (rows + 7) / 8 * columns);
    t1.bitmap.assign(std::max<size_t>(room, 1), 0);
    t1.work.resize(65520);
    uint16_t status = fontdrv_unpack(t1.bitmap.data(), static_cast<int16_t>(glyph_number(r)),
                                     static_cast<int16_t>(m.width), static_cast<int16_t>(m.height), 6,
                                     t1.work.data(), static_cast<uint32_t>(room));
    if (status != 0)
        outline_failed(status, r);
    return bitmap_glyph(t1.bitmap.data(), m.width, m.height, place, advance);
}

// The Type 1 font of generated font font_no; false (nothing made) when all of
// its characters come from bitmap glyph fonts. Bitmap characters in a font
// with outline characters are drawn as their pixels.
static bool make_font(int font_no, const pk_metrics& pk, pfb_font& font)
{
    size_t first = static_cast<size_t>(font_no) * 128;
    bool outlines = false;
    for (size_t cc = 0; cc < pk.chars.size(); cc++) {
        if (pk.chars[cc].cc != static_cast<int>(cc) ||
            first + cc >= static_cast<size_t>(dvi_chars.used_count))
            fatal("Unexpected error!");
        outlines = outlines || kind_of(dvi_chars.used_chars[first + cc]) == KIND_OUTLINE;
    }
    if (!outlines)
        return false;
    font.name = font_name(font_no, pk.cs);
    font.units = TYPE1_UNITS;
    bool any = false;
    std::set<std::string> names;
    double ds_points = pk.ds / 1048576.0;
    double kx = TYPE1_UNITS * 65536.0 / (pk.hppp * ds_points);
    double ky = TYPE1_UNITS * 65536.0 / (pk.vppp * ds_points);
    for (size_t cc = 0; cc < pk.chars.size(); cc++) {
        const pk_char_metrics& m = pk.chars[cc];
        const used_char& r = dvi_chars.used_chars[first + cc];
        int32_t advance = static_cast<int32_t>(m.tfm / 1048576.0 * TYPE1_UNITS + 0.5);
        type1_glyph g;
        size_t count = 0;
        int dw = 0, dh = 0;
        if (kind_of(r) == KIND_OUTLINE && outline_of(r, count, dw, dh)) {
            glyph_placement place{m.width * kx / dw, -m.hoff * kx, -m.height * ky / dh, m.voff * ky};
            g = make_glyph(t1.elements.data(), count, place, advance);
        } else {
            glyph_placement place{kx, -m.hoff * kx, -ky, m.voff * ky};
            g = traced_glyph(r, m, place, advance);
        }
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

void remove_stale_font_files()
{
    if (dvi_chars.pk_font_count == 0)
        return;
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        remove_generated(pk_sibling_name(i, ".tfm"));
        remove_generated(pk_sibling_name(i, ".pfb"));
    }
    remove_generated(map_file_name());
}

void make_type1_fonts()
{
    if (dvi_chars.pk_font_count == 0 || !options.type1)
        return;
    std::string map;
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        pk_metrics pk;
        read_generated_pk(i, pk);
        pfb_font font{};
        std::string pfb = pk_sibling_name(i, ".pfb");
        if (!make_font(i, pk, font))
            continue;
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
