// type1_run: the fonts are made from the sizes of each PK file as the PK
// generation kept them (never read back from the file) and the outlines that the driver decodes for its characters (service
// FD_OUTLINE). Each glyph is placed so that, at the scaled size of the font's
// definition in the DVI, it covers the box of its PK character: design units
// scale to the bitmap's columns and rows, which lie hoff columns left of and
// voff rows above the reference point; a pixel is 65536 / ppp design-size
// points, and the font's unit is 1/TYPE1_UNITS of that size (or larger, so
// that boxes many ems wide stay within a charstring's reach). The advance is
// the character's TFM width.
//
// The fonts are made on as many threads as the PK files (-j), each thread with
// its own driver, which takes the next font still to make; the main thread
// then writes them in order and reports the first failure in that order, so
// files and messages do not depend on the threads. Every driver starts each
// character from the pen in which opening the font left it (the outline
// service leaves the pen alone), so the outlines do not depend on which
// thread decoded what before.
#include "type1/type1_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/host.h"
#include "base/char_kinds.h"
#include "base/molveran.h"
#include "base/signals.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "fontdrv/fontdrv.h"
#include "pk/catalogue.h"
#include "pk/glyph_sources.h"
#include "pk/pk_run.h"
#include "pk/pk_write.h"
#include "pk/pk_metrics.h"
#include "tfm/tfm_run.h"
#include "type1/glyph_names.h"
#include "type1/glyph_shape.h"
#include "type1/typeface_route.h"
#include "type1/pfb_write.h"

namespace {

enum kind_outlines : uint8_t { KIND_UNKNOWN, KIND_OUTLINE, KIND_BITMAP };

// One font as a thread made it.
struct font_result {
    bool by_typeface;      // made as a virtual font over the typefaces' Type 1 fonts, not here
    bool made;             // a Type 1 font (false: all its characters are bitmaps, or a failure)
    std::string failure;   // the message that ends the run, "" none
    std::string name;      // its FontName
    byte_string pfb;       // the .pfb file's bytes
};

// One thread's driver and buffers.
struct t1_worker {
    driver_state* driver;                   // its own driver
    std::vector<uint8_t> index;             // the driver's index area
    uint8_t* wide_index;                    // the same for wide glyph font files, or nullptr
    int open_source;                        // glyph source whose file it holds, -1 none
    std::vector<char> shown;                // that glyph font file, as messages name it
    std::vector<kind_outlines> sources;     // what each glyph source's file holds
    std::vector<fontdrv_element> elements;  // the outline service's buffer, grown as needed
    std::vector<uint8_t> bitmap;            // a bitmap character as the driver renders it
    std::vector<uint8_t> work;              // the driver's work area for it
    std::thread thread;
};

// Thrown inside a thread for a failure that ends the run (the main thread reports it).
struct font_failure {
    std::string message;
};

}  // namespace

// Module state: the run's workers, so that a failure can release them.
static struct {
    std::vector<t1_worker>* workers;  // nullptr when none [nullptr]
    std::atomic<int> next_font;       // the next font a thread takes
} t1 = {nullptr, {0}};

static void stop_workers()
{
    if (t1.workers == nullptr)
        return;
    for (t1_worker& w : *t1.workers) {
        if (w.thread.joinable())
            w.thread.join();
        if (w.driver != nullptr)
            fontdrv_delete_driver(w.driver);
        free(w.wide_index);
    }
    delete t1.workers;
    t1.workers = nullptr;
}

void reset_type1_run()
{
    stop_workers();
    reset_typeface_route();
}

static void use_source(t1_worker& w, int source)
{
    if (w.open_source == source)
        return;
    if (w.open_source >= 0)
        fontdrv_close(w.driver);
    w.open_source = -1;
    char message[OPEN_MESSAGE_CAP];
    w.shown.assign(GLYPH_FONT_SHOWN_CAP, '\0');
    if (!open_glyph_source_in(w.driver, w.index.data(), &w.wide_index, source, message, sizeof message,
                              w.shown.data()))
        throw font_failure{message};
    w.open_source = source;
}

// uniXXXX (uXXXXX beyond the BMP), with ".1", ".2", ... for a second copy of
// a character in the font (the same character at another size); gNNNN for an
// index without a code point.
static std::string glyph_name(const used_char& r, std::set<std::string>& taken)
{
    std::string base = used_char_glyph_name(r);
    if (base.empty())
        base = "g" + std::to_string(r.code);
    std::string name = base;
    for (int copy = 1; !taken.insert(name).second; copy++)
        name = base + "." + std::to_string(copy);
    return name;
}

static std::string font_name(int font_no, uint32_t checksum)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d-%08X", options.pk_prefix, font_no, (unsigned)checksum);
    return name;
}

[[noreturn]] static void outline_failed(const t1_worker& w, uint16_t status, const used_char& r)
{
    char text[128];
    if (is_wide_kind(r.kind))
        std::snprintf(text, sizeof text,
                      "failed to read the outline of the character. Error code=%d, char code=U+%04X", (int)status,
                      (unsigned)wide_code_point(r.kind, r.code));
    else
        std::snprintf(text, sizeof text,
                      "failed to read the outline of the character. Error code=%d, char code=%d", (int)status,
                      (r.code / 94 + 1) * 100 + (r.code % 94 + 1));
    char message[OPEN_MESSAGE_CAP];
    glyph_font_failure(text, w.shown.data(), status, message, sizeof message);
    throw font_failure{message};
}

// The outline of record r into w.elements; false when its glyph font holds
// bitmaps. Sets the design grid.
static bool outline_of(t1_worker& w, const used_char& r, size_t& count, int& design_width, int& design_height)
{
    use_source(w, glyph_source(r));
    for (;;) {
        if (w.elements.empty())
            w.elements.resize(512);
        fontdrv_request q{};
        q.service = FD_OUTLINE;
        q.char_index = static_cast<int16_t>(glyph_number(r));
        q.elements = w.elements.data();
        q.element_room = static_cast<uint32_t>(w.elements.size());
        uint16_t status = fontdrv_call(q, w.driver);
        if (status == ST_UNSUPPORTED)
            return false;
        if (status == ST_WORK_FULL && q.element_count > q.element_room) {
            w.elements.resize(q.element_count);
            continue;
        }
        if (status != 0)
            outline_failed(w, status, r);
        count = q.element_count;
        design_width = q.box_width;
        design_height = q.box_height;
        return true;
    }
}

// What record r's glyph font holds, opening the file the first time; a
// character that no file covers counts as a (blank) bitmap.
static kind_outlines kind_of(t1_worker& w, const used_char& r)
{
    int source = glyph_source(r);
    if (source == NO_GLYPH_SOURCE)
        return KIND_BITMAP;
    if (source < 0 || source >= glyph_source_count())
        throw font_failure{"Unexpected error!"};
    if (w.sources.size() < static_cast<size_t>(glyph_source_count()))
        w.sources.resize(static_cast<size_t>(glyph_source_count()), KIND_UNKNOWN);
    kind_outlines& known = w.sources[static_cast<size_t>(source)];
    if (known == KIND_UNKNOWN) {
        size_t count;
        int dw, dh;
        known = outline_of(w, r, count, dw, dh) ? KIND_OUTLINE : KIND_BITMAP;
    }
    return known;
}

// A bitmap character drawn exactly as its PK character: the driver renders it
// at the PK bitmap's size, as the PK generation did.
static type1_glyph traced_glyph(t1_worker& w, const used_char& r, const pk_char_metrics& m,
                                const glyph_placement& place, int32_t advance)
{
    int source = glyph_source(r);
    size_t rows = static_cast<size_t>(m.height), columns = static_cast<size_t>(m.width);
    size_t room = std::max((columns + 7) / 8 * rows, (rows + 7) / 8 * columns);
    w.bitmap.assign(std::max<size_t>(room, 1), 0);
    w.work.resize(65520);
    if (source == NO_GLYPH_SOURCE)
        return bitmap_glyph(w.bitmap.data(), m.width, m.height, place, advance);
    use_source(w, source);
    uint16_t status = fontdrv_unpack(w.bitmap.data(), static_cast<int16_t>(glyph_number(r)),
                                     static_cast<int16_t>(m.width), static_cast<int16_t>(m.height), 6,
                                     w.work.data(), static_cast<uint32_t>(room), w.driver);
    if (status != 0)
        outline_failed(w, status, r);
    return bitmap_glyph(w.bitmap.data(), m.width, m.height, place, advance);
}

// Glyph units per unit of text space: TYPE1_UNITS, or fewer where a
// character's box reaches further from its reference point, or its advance
// further, than GLYPH_REACH at TYPE1_UNITS (a box many ems wide); 0 for sizes
// without a resolution.
static double font_units(const pk_metrics& pk)
{
    if (pk.hppp == 0 || pk.vppp == 0 || pk.ds == 0)
        return 0;
    double ds_points = pk.ds / 1048576.0, ems = 0;
    for (const pk_char_metrics& m : pk.chars) {
        double columns = std::max(std::fabs(double(m.hoff)), std::fabs(double(m.width) - m.hoff));
        double rows = std::max(std::fabs(double(m.voff)), std::fabs(double(m.height) - m.voff));
        ems = std::max({ems, columns * 65536.0 / (pk.hppp * ds_points), rows * 65536.0 / (pk.vppp * ds_points),
                        m.tfm / 1048576.0});
    }
    return ems * TYPE1_UNITS > GLYPH_REACH ? std::floor(GLYPH_REACH / ems) : TYPE1_UNITS;
}

// The characters of font font_no's PK file are those that the output DVI file
// sets in the font: codes 0, 1, ... one for each of its records; otherwise the
// failure names the file and what it holds.
static void check_characters(int font_no, const pk_metrics& pk)
{
    const int32_t first = static_cast<int32_t>(font_no) * 128;
    const int32_t left = dvi_chars.used_count - first;
    const size_t named = static_cast<size_t>(left < 0 ? 0 : left < 128 ? left : 128);
    std::string found;
    if (pk.chars.size() != named)
        found = "holds " + std::to_string(pk.chars.size()) + " characters, the output DVI file sets "
                + std::to_string(named);
    for (size_t cc = 0; found.empty() && cc < pk.chars.size(); cc++)
        if (pk.chars[cc].cc != static_cast<int>(cc))
            found = "holds code " + std::to_string(pk.chars[cc].cc) + " where code " + std::to_string(cc)
                    + " belongs";
    if (!found.empty())
        throw font_failure{"Cannot create the Type 1 font! " + pk_sibling_name(font_no, ".pfb") + ": its PK file "
                           + pk_sibling_name(font_no, ".pk") + " " + found};
}

// The Type 1 font of generated font font_no; false (nothing made) when all of
// its characters come from bitmap glyph fonts. Bitmap characters in a font
// with outline characters are drawn as their pixels.
static bool make_font(t1_worker& w, int font_no, const pk_metrics& pk, pfb_font& font)
{
    size_t first = static_cast<size_t>(font_no) * 128;
    check_characters(font_no, pk);
    bool outlines = false;
    for (size_t cc = 0; cc < pk.chars.size(); cc++)
        outlines = outlines || kind_of(w, dvi_chars.used_chars[first + cc]) == KIND_OUTLINE;
    if (!outlines)
        return false;
    font.name = font_name(font_no, pk.cs);
    font.units = font_units(pk);
    if (font.units < 1)
        throw font_failure{"Cannot create the Type 1 font! " + pk_sibling_name(font_no, ".pfb")
                           + ": its characters reach too far"};
    bool any = false;
    std::set<std::string> names;
    double ds_points = pk.ds / 1048576.0;
    double kx = font.units * 65536.0 / (pk.hppp * ds_points);
    double ky = font.units * 65536.0 / (pk.vppp * ds_points);
    for (size_t cc = 0; cc < pk.chars.size(); cc++) {
        const pk_char_metrics& m = pk.chars[cc];
        const used_char& r = dvi_chars.used_chars[first + cc];
        int32_t advance = static_cast<int32_t>(m.tfm / 1048576.0 * font.units + 0.5);
        type1_glyph g;
        size_t count = 0;
        int dw = 0, dh = 0;
        if (kind_of(w, r) == KIND_OUTLINE && outline_of(w, r, count, dw, dh)) {
            glyph_placement place{m.width * kx / dw, -m.hoff * kx, -m.height * ky / dh, m.voff * ky};
            g = make_glyph(w.elements.data(), count, place, advance);
        } else {
            glyph_placement place{kx, -m.hoff * kx, -ky, m.voff * ky};
            g = traced_glyph(w, r, m, place, advance);
        }
        if (!g.empty) {
            widen_box(font.bbox, g, !any);
            any = true;
        }
        font.glyphs.push_back({m.cc, glyph_name(r, names), std::move(g.charstring)});
    }
    return true;
}

// One font, its failure caught for the main thread.
static void make_one(t1_worker& w, int font_no, font_result& out)
{
    try {
        const pk_metrics* pk = generated_pk_font(font_no);
        if (pk == nullptr)
            throw font_failure{"Cannot create the Type 1 font! " + pk_sibling_name(font_no, ".pfb")
                               + ": this run did not complete its PK file"};
        pfb_font font{};
        out.made = make_font(w, font_no, *pk, font);
        if (out.made) {
            out.name = font.name;
            out.pfb = make_pfb(font);
        }
    } catch (const font_failure& f) {
        out.failure = f.message;
    } catch (const std::bad_alloc&) {
        out.failure = "Insufficient memory!";
    }
}

// A thread: the next font still to make, until none is left or one failed.
static void worker_loop(t1_worker* w, std::vector<font_result>* results)
{
    for (;;) {
        int i = t1.next_font.fetch_add(1);
        if (i >= dvi_chars.pk_font_count)
            return;
        if ((*results)[static_cast<size_t>(i)].by_typeface)
            continue;
        make_one(*w, i, (*results)[static_cast<size_t>(i)]);
        if (!(*results)[static_cast<size_t>(i)].failure.empty())
            return;
    }
}

static void start_workers(int n, std::vector<font_result>& results)
{
    t1.workers = new std::vector<t1_worker>(static_cast<size_t>(n));
    for (t1_worker& w : *t1.workers) {
        w.driver = fontdrv_new_driver();
        if (w.driver == nullptr)
            fatal("Insufficient memory!");
        w.index.resize(INDEX_BUFFER_SIZE);
        w.wide_index = nullptr;
        w.open_source = -1;
        w.sources.assign(static_cast<size_t>(glyph_source_count()), KIND_UNKNOWN);
    }
    t1.next_font = 0;
    if (n == 1) {
        worker_loop(&t1.workers->front(), &results);
        return;
    }
    signals_block_in_thread();  // the threads start with them blocked
    bool ok = true;
    try {
        for (t1_worker& w : *t1.workers)
            w.thread = std::thread(worker_loop, &w, &results);
    } catch (const std::system_error&) {
        ok = false;
    }
    signals_unblock_in_thread();
    if (!ok)
        fatal("Cannot start the threads of the PK generation!");
}

std::string font_map_name()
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

// The numbers of a part's name, <prefix>f<q>s<NN>.tfm or .pfb; false for any
// other name.
static bool part_numbers(const std::string& name, int& q, int& part)
{
    const std::string prefix = std::string(options.pk_prefix) + "f";
    if (name.size() < prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string ext = name.substr(name.size() - 4);
    if (ext != ".tfm" && ext != ".pfb")
        return false;
    const std::string middle = name.substr(prefix.size(), name.size() - 4 - prefix.size());
    const size_t s = middle.find('s');
    if (s == 0 || s == std::string::npos || s + 3 > middle.size() || s > 4 || middle.size() - s - 1 > 4)
        return false;
    for (size_t k = 0; k < middle.size(); k++)
        if (k != s && (middle[k] < '0' || middle[k] > '9'))
            return false;
    q = std::atoi(middle.substr(0, s).c_str());
    part = std::atoi(middle.substr(s + 1).c_str());
    return true;
}

// Removes the parts of the typefaces' fonts that an earlier run left beside
// the PK files; a signal meanwhile removes them too (signals_watch_parts).
static void remove_stale_parts()
{
    const std::string first = pk_sibling_name(0, ".pk");
    const size_t slash = first.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "" : first.substr(0, slash + 1);
    std::vector<std::string> stale;
    int typefaces = 0, parts = 0;
    for (const std::string& name : host_directory_names(dir.c_str())) {
        int q, part;
        if (!part_numbers(name, q, part))
            continue;
        stale.push_back(dir + name);
        typefaces = std::max(typefaces, q + 1);
        parts = std::max(parts, part + 1);
    }
    if (stale.empty())
        return;
    signals_watch_parts(typefaces, parts);
    for (const std::string& name : stale)
        remove_generated(name);
    signals_watch_parts(0, 0);
}

void remove_stale_font_files()
{
    if (dvi_chars.pk_font_count == 0)
        return;
    remove_stale_parts();
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        remove_generated(pk_sibling_name(i, ".tfm"));
        remove_generated(pk_sibling_name(i, ".pfb"));
        remove_generated(vf_file_name(i));
    }
    remove_generated(font_map_name());
}

void make_type1_fonts()
{
    if (dvi_chars.pk_font_count == 0 || !options.type1)
        return;
    std::vector<font_result> results(static_cast<size_t>(dvi_chars.pk_font_count));
    find_typeface_fonts();
    int own = 0;  // fonts made here
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        results[static_cast<size_t>(i)].by_typeface = typeface_route_takes(i);
        if (results[static_cast<size_t>(i)].by_typeface)
            typeface_route_add(i);
        else
            own++;
    }
    assign_typeface_slots();
    if (own > 0) {
        int threads = options.threads > 0 ? options.threads : pk_processors();
        start_workers(std::max(1, std::min(threads, own)), results);
        stop_workers();
    }
    // The parts first: a virtual font is written only once every font it
    // sets is complete.
    std::string map;
    write_typeface_fonts(map);
    bool vf_directory = false;
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        font_result& r = results[static_cast<size_t>(i)];
        if (r.by_typeface) {
            std::string vf = vf_file_name(i);
            if (!vf_directory && !vf.empty()) {
                char native[PATH_CAP];
                if (host_native_path(vf.substr(0, vf.find_last_of("/\\")).c_str(), native, sizeof native))
                    host_mkdir(native);
                vf_directory = true;
            }
            write_generated_file("Cannot create the virtual font!", vf, make_typeface_vf(i));
            continue;
        }
        if (!r.failure.empty())
            fatal(r.failure.c_str());
        if (!r.made)
            continue;
        std::string pfb = pk_sibling_name(i, ".pfb");
        write_generated_file("Cannot create the Type 1 font!", pfb, r.pfb);
        char tfm_name[PREFIX_MAX + 16];
        std::snprintf(tfm_name, sizeof tfm_name, "%s%03d", options.pk_prefix, i);
        map += std::string(tfm_name) + " " + r.name + " <" + pfb.substr(pfb.find_last_of("/\\") + 1) + "\n";
        byte_string().swap(r.pfb);  // written: its memory goes
    }
    write_generated_file("Cannot create the map file!", font_map_name(), byte_string(map.begin(), map.end()));
}
