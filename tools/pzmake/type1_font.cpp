// type1_font: the grid outlines go through one placement into font units and
// are written as they are: a TrueType or OpenType glyph already fills under
// the nonzero rule of Type 1 exactly what the font means, overlaps and all.
#include "type1_font.h"

#include <algorithm>

#include "glyph_outline.h"
#include "outline_simplify.h"
#include "type1/glyph_shape.h"
#include "type1/pfb_write.h"

// Builds a Type 1 font from characters' grid outlines, and derives its file path and FontName from
// the glyph font file's path. Each shape is copied, so the caller's outlines stay as they are,
// then scaled, simplified and turned into a charstring. Characters without a name or outline are
// skipped, so glyphs can come back smaller than chars.size().
std::vector<uint8_t> type1_font_bytes(const std::string& font_name, const std::string& notice, double em_top,
                                      const std::vector<type1_char>& chars, int& glyphs) {
    const double top = em_top * TYPE1_EM_UNITS;
    pfb_font font{};
    font.name = font_name;
    font.notice = notice;
    font.units = TYPE1_EM_UNITS;
    const double k = TYPE1_EM_UNITS / DESIGN_GRID;
    const glyph_placement place{1, 0, 1, 0};  // the points are placed before they are simplified
    const int32_t advance = static_cast<int32_t>(TYPE1_EM_UNITS);
    bool any = false;
    for (const type1_char& c : chars) {
        if (c.shape.empty() || c.name.empty()) continue;
        outline shape = c.shape;
        for (outline_contour& contour : shape) {
            // Flips y as well as scaling: with em_top 0.8, top is 400, so grid y 0 lands at 400
            // and y DESIGN_GRID at -100.
            auto to_units = [k, top](grid_point& q) { q = {q.x * k, top - q.y * k}; };
            to_units(contour.start);
            for (outline_segment& seg : contour.segments) {
                to_units(seg.c1);
                to_units(seg.c2);
                to_units(seg.to);
            }
        }
        // Both tolerances are in font units, so this must follow the conversion.
        simplify_outline(shape, TYPE1_TOLERANCE, TYPE1_LINE_TOLERANCE);
        type1_glyph g = nonzero_glyph(shape, place, advance);
        if (g.empty) continue;
        // The last argument is true just for the first glyph kept; skipped ones leave any unset.
        widen_box(font.bbox, g, !any);
        any = true;
        font.glyphs.push_back({-1, c.name, std::move(g.charstring)});
    }
    glyphs = static_cast<int>(font.glyphs.size());
    return make_pfb(font);
}

std::string type1_font_path(const std::string& pz_path) {
    const size_t n = pz_path.size();
    // A bare ".pz" has no stem and becomes ".pz.pfb".
    if (n > 3 && pz_path.compare(n - 3, 3, ".pz") == 0) return pz_path.substr(0, n - 3) + ".pfb";
    return pz_path + ".pfb";
}

static void append_name_part(std::string& out, const std::string& part) {
    for (char c : part) {
        // Bytes above 126 fail whether char is signed or not.
        const bool ok = c > ' ' && c < 127 && std::string("()<>[]{}/%").find(c) == std::string::npos;
        if (ok) out += c;
    }
}

std::string type1_font_name(const char* source_name, const std::string& pz_path) {
    std::string name;
    append_name_part(name, source_name != nullptr && *source_name != 0 ? source_name : "Molveran");
    // Filtering can leave nothing, as with a wholly non-ASCII name.
    if (name.empty()) name = "Molveran";
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string stem = pz_path.substr(pz_path.find_last_of('/') + 1);
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".pz") == 0) stem.resize(stem.size() - 3);
    name += '-';
    append_name_part(name, stem);
    // The cut falls on the end, so a long source name can cost the stem.
    return name.substr(0, 127);
}
