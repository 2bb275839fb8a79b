// pz_build: looks up every index of the range through GB 2312 and the font's
// character map, turns each glyph into its stored form, and writes the file.
// Outline versions share the element stream; they differ only in how it is
// stored: scrambled (1, 2), prefix coded with a code built from the byte counts
// of all streams of the file (3). Characters that cannot be had are empty: the
// stream FF, or an all-white bitmap.
#include "pz_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bitmap_pack.h"
#include "gb_map.h"
#include "glyph_bitmap.h"
#include "glyph_outline.h"
#include "pz_write.h"
#include "shape_streams.h"
#include "source_font.h"
#include "stream_code.h"
#include "type1_font.h"

#include FT_FREETYPE_H

namespace {

// Turns one source font into one glyph font file, with a Type 1 font beside it on request.
// build_pz checks the options, loads the GB 2312 table, opens the font and hands a single
// build_state to build_with_font, which fills a pz_layout through store_outlines or store_bitmaps
// and then writes it. That state holds references to the caller's options and report, so the
// lookup helpers count empty characters straight into the report. Both store functions append one
// entry per index in rising order, so an entry's position is its index minus the range's first
// index. Nothing is written until all characters are stored.
struct build_state {
    const build_options& opt;
    build_report& report;
    source_font font;
    std::vector<uint32_t> unicode;  // GB 2312 index to code point
    std::vector<type1_char> type1;  // with --type1: the characters before any inset
};

// The font's glyph for code point `code` of a file of code points, or 0.
unsigned code_point_glyph(build_state& st, uint32_t code) {
    const int gb = unicode_to_gb(code);
    // Characters left out on purpose count as left_out and not as missing; each empty character
    // raises one counter only, which the skip_empty sum in build_with_font relies on.
    if (gb >= 0 && st.opt.except_gb2312) {
        st.report.left_out++;
        return 0;
    }
    unsigned glyph = 0;
    // A Unicode character map is asked for the code point directly. With another map only
    // characters that have a GB 2312 index can be looked up, and the rest stay glyph 0 and count
    // as missing.
    if (st.font.charmap == MAP_UNICODE)
        glyph = FT_Get_Char_Index(st.font.face, code);
    else if (gb >= 0)
        glyph = source_glyph(st.font, gb, code);
    if (glyph == 0) st.report.missing++;
    return glyph;
}

// The font's glyph for file index, or 0 (counted as missing or unassigned).
unsigned glyph_for(build_state& st, int index) {
    // Files of code points bypass the GB 2312 table: with first_code 0x3400, index 5 is U+3405.
    if (st.opt.range.unicode) return code_point_glyph(st, st.opt.range.first_code + static_cast<uint32_t>(index));
    const int gb = source_index(index, st.opt.vorsteg);
    // The index from source_index may lie outside the table, so it is bounded before the lookup.
    // Code 0 stands for a position without a character.
    const uint32_t code = gb >= 0 && gb < GB_TABLE_SIZE ? st.unicode[gb] : 0;
    if (code == 0) {
        st.report.unassigned++;
        return 0;
    }
    const unsigned glyph = source_glyph(st.font, gb, code);
    if (glyph == 0) st.report.missing++;
    return glyph;
}

// The outline of the character at file index on the design grid, and its
// glyph; empty (glyph 0) when the font lacks it or it cannot be loaded.
outline char_outline(build_state& st, int index, unsigned& glyph) {
    outline shape;
    glyph = glyph_for(st, index);
    if (glyph != 0 && !glyph_outline(st.font, glyph, shape)) {
        // The glyph is reset along with the shape, so an unreadable character looks the same to
        // later steps as one the font lacks.
        st.report.unreadable++;
        shape.clear();
        glyph = 0;
    }
    return shape;
}

// Works in passes: load all outlines, have shape_streams turn them into element streams together,
// then store them. Version 3 needs one more pass, since its code depends on the bytes of every
// stream.
bool store_outlines(build_state& st, pz_layout& layout, std::string& error) {
    const int first = range_first_index(st.opt.range), last = range_last_index(st.opt.range);
    std::array<uint64_t, 256> counts{};
    std::vector<outline> shapes;
    // Runs parallel to shapes: slot index - first holds the glyph whose outline sits at the same
    // position, 0 for an empty character.
    std::vector<unsigned> glyphs(static_cast<size_t>(last - first + 1), 0);
    for (int index = first; index <= last; index++)
        shapes.push_back(char_outline(st, index, glyphs[static_cast<size_t>(index - first)]));
    if (st.opt.type1) {
        // An entry is pushed even for positions without a code point, to keep st.type1 parallel to
        // shapes. Such an entry has an empty name, which the storing loop tests.
        for (int index = first; index <= last; index++) {
            const int gb = st.opt.range.unicode ? -1 : source_index(index, st.opt.vorsteg);
            const uint32_t code = st.opt.range.unicode ? st.opt.range.first_code + static_cast<uint32_t>(index)
                                                       : gb_text_code_point(gb);
            type1_char c;
            if (code != 0) {
                char name[8];
                unicode_glyph_name(code, name);
                c.name = name;
                c.shape = shapes[static_cast<size_t>(index - first)];
            }
            st.type1.push_back(std::move(c));
        }
    }
    shape_options so;
    so.embolden = st.opt.embolden;
    // The emboldened outlines are asked for only when a Type 1 font is made from a bold form.
    // Otherwise the copies taken above already are the Type 1 shapes.
    so.keep_bold = st.opt.type1 && st.opt.embolden > 0;
    so.inset = st.opt.inset;
    so.check_size = st.opt.piece_size;
    so.source = st.opt.source;
    so.face_index = st.opt.face_index;
    // Reads the font's value after build_with_font has applied any em_top option, so the piece
    // check uses the same em square as the outlines.
    so.em_top = st.font.em_top;
    std::vector<shape_result> results;
    if (!shape_streams(shapes, glyphs, so, results, error)) return false;
    for (int index = first; index <= last; index++) {
        shape_result& r = results[static_cast<size_t>(index - first)];
        st.report.merged += r.merged;
        st.report.unresolved += r.unresolved;
        st.report.other_inset += r.other_inset;
        st.report.pieces_off += r.pieces_off;
        // A bold form's Type 1 glyphs are its emboldened outlines (before the inset, as the regular ones).
        if (so.keep_bold && !st.type1[static_cast<size_t>(index - first)].name.empty())
            st.type1[static_cast<size_t>(index - first)].shape = std::move(r.bold);
        pz_stored_char c;
        c.bytes = std::move(r.stream);
        if (layout.version == 3) {
            // Counted on the plain stream, because these are the bytes prefix_encode codes later.
            for (uint8_t b : c.bytes) counts[b]++;
        } else {
            // Scrambling takes the position within the file, not the index: in a file starting at
            // index 94, index 96 is scrambled as character 2.
            scramble_stream(c.bytes, index - first);
        }
        layout.chars.push_back(std::move(c));
    }
    if (layout.version != 3) return true;
    // Can only be built here, once counts covers the whole file; every stream is then replaced by
    // its coded form.
    const prefix_code code = build_prefix_code(counts);
    for (pz_stored_char& c : layout.chars) c.bytes = prefix_encode(code, c.bytes);
    layout.code_table = prefix_table_bytes(code);
    st.report.code_nodes = static_cast<int>(code.nodes.size());
    return true;
}

// Renders, packs and stores one cell at a time, reusing a single bitmap. Empty characters are
// packed as white cells, so they keep their place in the file.
bool store_bitmaps(build_state& st, pz_layout& layout, std::string& error) {
    const int w = layout.design_width, h = layout.design_height;
    if (!bitmap_setup(st.font, w, h, st.report.from_strike, error)) return false;
    const int first = range_first_index(st.opt.range), last = range_last_index(st.opt.range);
    mono_bitmap cell;
    for (int index = first; index <= last; index++) {
        const unsigned glyph = glyph_for(st, index);
        if (glyph == 0) {
            clear_bitmap(cell, w, h);
        } else if (!bitmap_glyph(st.font, glyph, w, h, cell)) {
            st.report.unreadable++;
            clear_bitmap(cell, w, h);
        } else if (st.opt.embolden > 0) {
            // The same part of the em as an outline file would add, at least a pixel.
            const double added = 2 * st.opt.embolden * w / DESIGN_GRID;
            // The factor 2 is there because both edges of a stroke move outwards. On a 256-unit
            // grid, 2 units at width 48 give 0.75, rounded to 1 pixel; at width 24 they give
            // 0.375, which would round to 0 and is raised to 1.
            embolden_bitmap(cell, std::max(1, static_cast<int>(std::lround(added))));
        }
        const packed_bitmap packed = pack_bitmap(cell);
        // One character whose runs exceed the work area fails the whole build, and the message
        // names its index.
        if (row_run_bytes(cell, packed) > HOST_WORK_SIZE) {
            error = "character " + std::to_string(index) + " is too complex at " + std::to_string(w) + "x" +
                    std::to_string(h) + " for the driver's work area of " + std::to_string(HOST_WORK_SIZE) +
                    " bytes";
            return false;
        }
        layout.chars.push_back({packed.data, packed.dyn_f, packed.first_black});
    }
    return true;
}

bool check_options(const build_options& o, std::string& error) {
    if (o.version < 0 || o.version > 3) {
        error = "version must be 0, 1, 2 or 3";
        return false;
    }
    // 0 passes, as it asks for the default size chosen in build_with_font.
    if (o.cell_width < 0 || o.cell_height < 0 || o.cell_width > 1000 || o.cell_height > 1000) {
        error = "design size must lie within 1x1 and 1000x1000";
        return false;
    }
    if (o.em_top < 0 || o.em_top > 1) {
        error = "the em square's part above the baseline must lie within 0 and 1";
        return false;
    }
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (!(o.embolden >= 0 && o.embolden <= MAX_INSET)) {
        error = "the emboldening must lie within 0 and " + std::to_string(static_cast<int>(MAX_INSET)) + " grid units";
        return false;
    }
    if (!(o.inset >= 0 && o.inset <= MAX_INSET)) {
        error = "the inset must lie within 0 and " + std::to_string(static_cast<int>(MAX_INSET)) + " grid units";
        return false;
    }
    // The Type 1 shapes are collected in store_outlines, which version 0 does not run.
    if (o.type1 && o.version == 0) {
        error = "a Type 1 font (--type1) is made only beside outline versions (1 to 3)";
        return false;
    }
    if (o.piece_size < 0 || o.piece_size > MAX_PIECE_SIZE) {
        error = "the piece check's size must lie within 0 and " + std::to_string(MAX_PIECE_SIZE) + " pixels";
        return false;
    }
    return true;
}

bool build_with_font(build_state& st, std::string& error) {
    const build_options& o = st.opt;
    // Must come before either store function, as both work from the font's em_top.
    if (o.em_top > 0) st.font.em_top = o.em_top;
    st.report.em_top = st.font.em_top;
    pz_layout layout;
    layout.version = o.version;
    layout.first_char = range_first_index(o.range);
    if (o.version == 0) {
        layout.design_width = o.cell_width;
        layout.design_height = o.cell_height;
        if (o.cell_width == 0 || o.cell_height == 0)
            default_cell_size(st.font, layout.design_width, layout.design_height);
        st.report.cell_width = layout.design_width;
        st.report.cell_height = layout.design_height;
        if (!store_bitmaps(st, layout, error)) return false;
    } else {
        if (!FT_IS_SCALABLE(st.font.face)) {
            error = "\"" + o.source + "\" has no outlines; build a bitmap file (-v 0) from it";
            return false;
        }
        layout.design_width = layout.design_height = DESIGN_GRID;
        if (!store_outlines(st, layout, error)) return false;
    }
    st.report.chars = static_cast<int>(layout.chars.size());
    // Each empty character raised exactly one of these counters, so 90 missing and 4 unassigned
    // out of 94 mean an empty file. Skipping it is a success: the result is true and written tells
    // the caller.
    if (o.skip_empty && st.report.missing + st.report.unassigned + st.report.left_out + st.report.unreadable >=
                            st.report.chars) {
        st.report.written = false;
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!pz_file_bytes(layout, bytes, st.report.record_size, error)) return false;
    st.report.bytes = bytes.size();
    // The glyph file goes out first; if the Type 1 font then fails, the call returns false with
    // the glyph file already in place.
    if (!write_whole_file(o.output, bytes, error)) return false;
    if (!o.type1) return true;
    const std::string path = type1_font_path(o.output);
    // FreeType leaves family_name null for fonts without one, and a std::string cannot be built
    // from null.
    const std::string notice = "Outlines of " + std::string(st.font.face->family_name ? st.font.face->family_name : "a font") +
                               ", for molveran's PDF route.";
    const std::vector<uint8_t> pfb = type1_font_bytes(
        type1_font_name(FT_Get_Postscript_Name(st.font.face), o.output), notice, st.font.em_top, st.type1,
        st.report.type1_glyphs);
    st.report.type1_path = path;
    st.report.type1_bytes = pfb.size();
    return write_whole_file(path, pfb, error);
}

}  // namespace

bool build_pz(const build_options& options, build_report& report, std::string& error) {
    // Cleared before the checks, so a report used for several builds carries no counts over, even
    // when the options are refused.
    report = build_report{};
    if (!check_options(options, error)) return false;
    build_state st{options, report, {}, {}, {}};
    if (!gb_unicode_table(st.unicode, error)) return false;
    if (!source_open(st.font, options.source, options.face_index, error)) return false;
    // The result is kept so that the font is closed on success and failure alike.
    const bool ok = build_with_font(st, error);
    source_close(st.font);
    return ok;
}
