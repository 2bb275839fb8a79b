// pk_glyphs: one PK file's characters, record by record as the generation run
// takes them: sizes when the placeholder font or the kind changes, the glyph
// font when the kind changes, then the unpack, the encoder and the packet.
// Nothing here prints or ends the run: a failure is written into the slice,
// and the run reports it when it comes to that record.
#include "pk/pk_glyphs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/char_kinds.h"
#include "base/molveran.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "fontdrv/fontdrv.h"
#include "pk/catalogue.h"
#include "pk/glyph_sources.h"
#include "pk/pk_encode.h"
#include "pk/pk_write.h"

static constexpr uint8_t UNPACK_FLAGS = 6;   // no transpose, smoothing bits 1 and 2

bool glyph_maker_start(glyph_maker& m)
{
    m = glyph_maker{};
    m.current_source = -1;
    m.last_font = FONT_NONE;
    m.carry_for = 0;  // a new driver holds what the first glyph of the run starts from
    m.driver = fontdrv_new_driver();
    m.index_area = static_cast<uint8_t*>(malloc(INDEX_BUFFER_SIZE));
    m.work = static_cast<uint8_t*>(malloc(DVI_BUFFER_SIZE));
    m.raster = static_cast<uint8_t*>(malloc(PK_OUT_SIZE));
    return m.driver != nullptr && m.index_area != nullptr && m.work != nullptr && m.raster != nullptr;
}

void glyph_maker_stop(glyph_maker& m)
{
    fontdrv_delete_driver(m.driver);  // closes its glyph font
    free(m.index_area);
    free(m.wide_index_area);
    free(m.work);
    free(m.raster);
    free(m.bitmap);
    free(m.spare);
    m = glyph_maker{};
}

static void fail(pk_slice& s, int32_t j, bool early, const char* message)
{
    s.failed_at = j;
    s.failed_early = early;
    snprintf(s.message, sizeof s.message, "%s", message);
}

// Pixels of a size; false when it does not fit 16 bits.
static bool to_pixels(double v, int32_t* out)
{
    if (!(v >= 0.0 && v < 32767.0))
        return false;
    *out = static_cast<int16_t>(v);
    return true;
}

// The sizes of the font and kind of the maker. The bitmap has room for the
// w x h character and for the column-enlarged intermediate ((h + 7) / 8 bytes
// for each of up to w design columns) that a bitmap glyph font enlarged both
// ways passes through.
static bool work_out_sizes(glyph_maker& m, const glyph_scales& k, int32_t s)
{
    int32_t cell_width, cell_height;
    if (!to_pixels(m.font->scaled_size * k.x_factor + 0.5, &cell_width)
        || !to_pixels(m.font->checksum * k.y_factor + 0.5, &cell_height))
        return false;
    int32_t w = (cell_width * s + 5000) / 10000;
    int32_t h = (cell_height * s + 5000) / 10000;
    if (w > 32767 || h > 32767)
        return false;
    m.w = static_cast<int16_t>(w == 0 ? 1 : w);
    m.h = static_cast<int16_t>(h == 0 ? 1 : h);
    m.hoff = static_cast<int16_t>((m.w - cell_width + 1) / 2);
    int t = dvi_pass.vorsteg_input ? 1 : m.h / 5;
    m.voff = static_cast<int16_t>(m.h - t - m.hoff);
    m.char_width = m.font->scaled_size * 1.52587890625e-05;
    size_t final_bytes = static_cast<size_t>((m.w + 7) / 8) * static_cast<size_t>(m.h);
    size_t intermediate = static_cast<size_t>((m.h + 7) / 8) * static_cast<size_t>(m.w);
    m.bitmap_size = final_bytes > intermediate ? final_bytes : intermediate;
    return true;
}

// Sizes, bitmap and glyph font for record r when its font or kind differs from
// the last record's; false (with the failure in s) when one cannot be had.
static bool take_record(glyph_maker& m, const glyph_scales& k, const used_char& r, int32_t j, pk_slice& s)
{
    int source = glyph_source(r);
    if (r.font == m.last_font && source == m.current_source)
        return true;
    if (r.font != m.last_font) {
        m.font = find_font(r.font);
        if (m.font == nullptr) {
            fail(s, j, true, "Unexpected error!");
            return false;
        }
        m.last_font = r.font;
    }
    if (r.kind >= CATALOGUE_KINDS && !is_wide_kind(r.kind)) {
        char message[96];
        snprintf(message, sizeof message, "No catalogue entry for Chinese characters of kind %d!", r.kind);
        fail(s, j, true, message);
        return false;
    }
    if (!work_out_sizes(m, k, glyph_source_scale(source))) {
        fail(s, j, true, "Chinese font too large for the resolution!");
        return false;
    }
    free(m.bitmap);
    free(m.spare);
    m.spare = nullptr;
    m.bitmap = static_cast<uint8_t*>(malloc(m.bitmap_size > 0 ? m.bitmap_size : 1));
    if (m.bitmap == nullptr) {
        fail(s, j, true, "Insufficient memory!");
        return false;
    }
    if (source != m.current_source) {
        if (m.glyph_font_open)
            fontdrv_close(m.driver);
        m.glyph_font_open = false;
        m.current_source = source;
        if (source == NO_GLYPH_SOURCE)
            return true;  // blank characters: no file
        if (!open_glyph_source_in(m.driver, m.index_area, &m.wide_index_area, source, s.message,
                                  sizeof s.message, m.font_shown)) {
            s.failed_at = j;
            s.failed_early = true;
            m.current_source = -1;  // to be opened again by the next record of this source
            return false;
        }
        m.glyph_font_open = true;
    }
    return true;
}


static uint16_t unpack(glyph_maker& m, const used_char& r)
{
    return fontdrv_unpack(m.bitmap, static_cast<int16_t>(glyph_number(r)), m.w, m.h, UNPACK_FLAGS, m.work,
                          static_cast<uint32_t>(m.bitmap_size), m.driver);
}

static bool same_carry(const fontdrv_carry& a, const fontdrv_carry& b)
{
    return a.design_x == b.design_x && a.design_y == b.design_y && a.cur_x == b.cur_x && a.cur_y == b.cur_y;
}

// Renders record r from the driver's carry and from a moved one: *status and
// the bitmap when both give the same glyph, the same status and the same carry
// after it (then the glyph, and every one after it, does not depend on what
// came before); false otherwise, or without memory for the second bitmap.
static bool unpack_alone(glyph_maker& m, const used_char& r, uint16_t* status)
{
    if (m.spare == nullptr)
        m.spare = static_cast<uint8_t*>(malloc(m.bitmap_size > 0 ? m.bitmap_size : 1));
    if (m.spare == nullptr)
        return false;
    fontdrv_carry before = fontdrv_get_carry(*m.driver);
    fontdrv_set_carry(*m.driver, fontdrv_moved_carry(*m.driver, before));
    uint16_t moved_status = unpack(m, r);
    fontdrv_carry after_moved = fontdrv_get_carry(*m.driver);
    memcpy(m.spare, m.bitmap, m.bitmap_size);
    fontdrv_set_carry(*m.driver, before);
    *status = unpack(m, r);
    return *status == moved_status && same_carry(fontdrv_get_carry(*m.driver), after_moved)
           && memcmp(m.spare, m.bitmap, m.bitmap_size) == 0;
}

// Encoder and packet of record j after its unpack gave `status`; false with
// the failure in s.
static bool make_packet(glyph_maker& m, uint16_t status, const used_char& r, int32_t j, pk_slice& s)
{
    if (status != 0) {
        char text[96];
        if (is_wide_kind(r.kind))
            snprintf(text, sizeof text, "failed to unpack the character. Error code=%d, char code=U+%04X",
                     static_cast<int>(status), static_cast<unsigned>(wide_code_point(r.kind, r.code)));
        else
            snprintf(text, sizeof text, "failed to unpack the character. Error code=%d, char code=%d",
                     static_cast<int>(status), (r.code / 94 + 1) * 100 + (r.code % 94 + 1));
        s.failed_at = j;
        s.failed_early = false;
        glyph_font_failure(text, m.font_shown, status, s.message, sizeof s.message);
        return false;
    }
    const size_t bytes = static_cast<size_t>((m.w + 7) / 8) * static_cast<size_t>(m.h);
    bool white = true;
    for (size_t i = 0; white && i < bytes; i++)
        white = m.bitmap[i] == 0;
    const char* error = nullptr;
    int dyn_f = 0, first_black = 0;
    uint32_t length = pk_encode_bitmap(m.bitmap, m.raster, m.w, m.h, &dyn_f, &first_black, &error);
    pk_char_info info{static_cast<int>(j % PK_FILE_RECORDS), m.w, m.h, length, m.char_width,
                      dvi_fonts.pk_scaled_size, dyn_f, first_black, m.hoff, m.voff};
    uint8_t pre[PK_PREAMBLE_MAX];
    pk_char_metrics sizes{};
    size_t n = error == nullptr ? pk_char_preamble(info, pre, &error, &sizes) : 0;
    if (error != nullptr) {
        fail(s, j, false, error);
        return false;
    }
    try {
        s.packets.insert(s.packets.end(), pre, pre + n);
        s.packets.insert(s.packets.end(), m.raster, m.raster + length);
        s.ends.push_back(s.packets.size());
        s.sizes.push_back(sizes);
        if (white)
            s.empty.push_back(j);
    } catch (const std::bad_alloc&) {
        fail(s, j, false, "Insufficient memory!");
        return false;
    }
    return true;
}

void make_slice(glyph_maker& m, const glyph_scales& scales, pk_slice& s, const std::atomic<bool>& stop)
{
    bool carry_known = m.carry_for == s.file_no * PK_FILE_RECORDS;
    m.carry_for = -1;
    s.needs_start = false;
    s.first = s.file_no * PK_FILE_RECORDS;
    s.end = s.first + PK_FILE_RECORDS < dvi_chars.used_count ? s.first + PK_FILE_RECORDS : dvi_chars.used_count;
    s.packets.clear();
    s.ends.clear();
    s.sizes.clear();
    s.empty.clear();
    s.failed_at = s.end;
    s.failed_early = false;
    s.message[0] = '\0';
    for (int32_t j = s.first; j < s.end; j++) {
        if (stop.load(std::memory_order_relaxed)) {
            s.failed_at = j;
            return;
        }
        const used_char& r = dvi_chars.used_chars[j];
        if (!take_record(m, scales, r, j, s))
            return;
        uint16_t status = 0;
        if (m.current_source == NO_GLYPH_SOURCE) {
            memset(m.bitmap, 0, m.bitmap_size);  // no glyph font has it: blank, reported
        } else if (carry_known) {
            status = unpack(m, r);
        } else if (!unpack_alone(m, r, &status)) {
            s.failed_at = j;
            s.needs_start = true;
            return;
        } else {
            carry_known = true;
        }
        if (!make_packet(m, status, r, j, s))
            return;
    }
    s.carry_end = fontdrv_get_carry(*m.driver);
    m.carry_for = s.end;
}
