// pk_run: the PK generation run.
//
// used_chars is walked in order; it is sorted by kind first, so each glyph font
// file is opened once. Sizes and the bitmap are worked out again whenever the
// placeholder font or the kind changes. Record j becomes character j % 128 of
// PK file j / 128, exactly as the second pass wrote it into the DVI file.
#include "pk/pk_run.h"

#include <cstdio>
#include <cstdlib>

#include "app/host.h"
#include "app/molveran.h"
#include "app/signals.h"
#include "dvi/chars.h"
#include "dvi/dvi_io.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "pk/catalogue.h"
#include "pk/pk_encode.h"
#include "pk/pk_write.h"

// The sizes in force for one (placeholder font, kind).
struct glyph_sizes {
    int16_t w, h;           // bitmap asked of the driver
    int16_t hoff, voff;     // PK offsets of every character
    double char_width;      // advance width, points
};

// Generation state, kept here so that a failure can clean up after the run.
static struct {
    int started;            // make_pk_fonts has begun on a file with Chinese [0]
    int files_done;         // PK files 0 .. files_done - 1 are complete [0]
    bool glyph_font_open;   // the driver holds a glyph font file [false]
    uint8_t* bitmap;        // the bitmap of the current sizes, or nullptr
} gen;

static void* checked_alloc(size_t size)
{
    void* p = malloc(size > 0 ? size : 1);
    if (p == nullptr)
        fatal("Insufficient memory!");
    return p;
}

static int16_t to_pixels(double v)
{
    if (!(v >= 0.0 && v < 32767.0))
        fatal("Chinese font too large for the resolution!");
    return (int16_t)v;
}

static glyph_sizes work_out_sizes(const font_entry& font, int kind, double x_factor, double y_factor)
{
    glyph_sizes g;
    int32_t cell_width = to_pixels(font.scaled_size * x_factor + 0.5);
    int32_t cell_height = to_pixels(font.checksum * y_factor + 0.5);
    int32_t s = catalogue[kind].scale;
    int32_t w = (cell_width * s + 5000) / 10000;
    int32_t h = (cell_height * s + 5000) / 10000;
    if (w > 32767 || h > 32767)
        fatal("Chinese font too large for the resolution!");
    g.w = (int16_t)(w == 0 ? 1 : w);
    g.h = (int16_t)(h == 0 ? 1 : h);
    g.hoff = (int16_t)((g.w - cell_width + 1) / 2);
    int t = dvi_pass.vorsteg_input ? 1 : g.h / 5;
    g.voff = (int16_t)(g.h - t - g.hoff);
    g.char_width = font.scaled_size * 1.52587890625e-05;
    return g;
}

// Bytes of the bitmap: the w x h character, and room for the column-enlarged
// intermediate ((h + 7) / 8 bytes for each of up to w design columns) that a
// bitmap glyph font enlarged both ways passes through.
static size_t bitmap_room(const glyph_sizes& g)
{
    size_t final_bytes = (size_t)((g.w + 7) / 8) * (size_t)g.h;
    size_t intermediate = (size_t)((g.h + 7) / 8) * (size_t)g.w;
    return final_bytes > intermediate ? final_bytes : intermediate;
}

static int glyph_number(const used_char& r)
{
    if (r.kind == 1)
        return r.code;
    return r.code - (r.kind % 2 == 0 ? dvi_chars.level1_start : dvi_chars.level2_start);
}

static void unpack_failed(uint16_t status, const used_char& r)
{
    snprintf((char*)dvi_io.buffer, DVI_BUFFER_SIZE,
             "failed to unpack the character. Error code=%d, char code=%d", (int)status,
             (r.code / 94 + 1) * 100 + (r.code % 94 + 1));
    fatal((const char*)dvi_io.buffer);
}

static void check_kind(int kind)
{
    if (kind < CATALOGUE_KINDS)
        return;
    char message[96];
    snprintf(message, sizeof message, "No catalogue entry for Chinese characters of kind %d!", kind);
    fatal(message);
}

void reset_pk_run()
{
    if (gen.glyph_font_open)
        fontdrv_close();
    free(gen.bitmap);
    gen = {0, 0, false, nullptr};
}

void abandon_pk_files()
{
    pk_discard_file();
    signals_forget_pk_names();
    if (!gen.started)
        return;
    char name[256];
    for (int i = gen.files_done; i < dvi_chars.pk_font_count; i++)
        if (pk_file_name(i, name, sizeof name) && !host_same_file(name, options.infile)
            && !host_same_file(name, options.outfile))
            host_remove_file(name);
}

// Ends the open PK file; it is complete from here on.
static void end_pk_file()
{
    pk_end();
    gen.files_done++;
    signals_pk_finished(gen.files_done);
}

void make_pk_fonts()
{
    if (dvi_chars.pk_font_count == 0)
        return;
    gen.started = 1;
    char first_name[256];
    if (pk_file_name(0, first_name, sizeof first_name))
        signals_watch_pk_names(first_name, 0, dvi_chars.pk_font_count);
    index_buffer = (uint8_t*)checked_alloc(INDEX_BUFFER_SIZE);
    read_catalogue();
    double x_factor = dvi_inches_per_unit() * options.dpix * 0.001 * options.mag;
    double y_factor = 1.3195991648073198e-08 * options.dpiy * 0.001 * options.mag;
    int cc = 0, next_pk_file = 0, current_kind = -1;
    font_number last_font = FONT_NONE;
    const font_entry* font = nullptr;
    glyph_sizes g{};
    for (int32_t j = 0; j < dvi_chars.used_count; j++) {
        const used_char& r = dvi_chars.used_chars[j];
        if (!options.quiet)
            fprintf(stderr, "%-6ld\b\b\b\b\b\b", (long)j);
        if (r.font != last_font || r.kind != current_kind) {
            if (r.font != last_font) {
                font = find_font(r.font);
                if (font == nullptr)
                    fatal("Unexpected error!");
                last_font = r.font;
            }
            check_kind(r.kind);
            g = work_out_sizes(*font, r.kind, x_factor, y_factor);
            free(gen.bitmap);
            gen.bitmap = nullptr;
            gen.bitmap = (uint8_t*)checked_alloc(bitmap_room(g));
            if (r.kind != current_kind) {
                if (gen.glyph_font_open)
                    fontdrv_close();
                gen.glyph_font_open = false;
                current_kind = r.kind;
                open_glyph_font(r.kind);
                gen.glyph_font_open = true;
            }
        }
        if (!pk_file_open())
            pk_begin(next_pk_file++);
        uint16_t status = fontdrv_unpack(gen.bitmap, (int16_t)glyph_number(r), g.w, g.h, 6,
                                         dvi_io.buffer, (uint32_t)bitmap_room(g));
        if (status != 0)
            unpack_failed(status, r);
        int dyn_f, first_black;
        uint32_t length = pkbitimage(gen.bitmap, dvi_io.buffer, g.w, g.h, &dyn_f, &first_black);
        pk_char_info info{cc, g.w, g.h, length, g.char_width, dvi_fonts.pk_scaled_size,
                          dyn_f, first_black, g.hoff, g.voff};
        pk_write_char(info, dvi_io.buffer);
        if (++cc == 128) {
            end_pk_file();
            cc = 0;
        }
    }
    if (gen.glyph_font_open)
        fontdrv_close();
    gen.glyph_font_open = false;
    free(gen.bitmap);
    gen.bitmap = nullptr;
    if (!options.quiet)
        fputs("\n", stderr);
    if (pk_file_open())
        end_pk_file();
    signals_forget_pk_names();
}
