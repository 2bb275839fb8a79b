// fonts: what fonts, characters and specials of the input mean.
//
// Placeholder fonts (names "ccfnt...") carry Chinese characters as pairs of
// codes, GB 2312 row and cell; those of a Unicode plane ("ccu0fnt...",
// "ccu2fnt...", "ccu3fnt...") as pairs of the code point's high and low byte; the font "ccdummy" carries typeface selections; all other fonts are
// copied. The typeface comes from ZiTi= specials or ccdummy characters, with a
// stack of 16 saved typefaces.
#include "dvi/fonts.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "base/molveran.h"
#include "dvi/chars.h"
#include "dvi/dvi_commands.h"
#include "dvi/dvi_pass.h"
#include "dvi/pk_checksum.h"
#include "pics/bmf.h"

constexpr int ZITI_STACK_SIZE = 16;

// The module's state; `view` is what others read. Initial values in brackets.
struct fonts_state {
    fonts_view view;            // see fonts.h
    font_entry* font_list_last; // the last entry of view.font_list, or nullptr [nullptr]
    // First entry of each font number, so that find_font costs no list walk [empty].
    std::unordered_map<font_number, font_entry*> font_index;
    // Every number defined as "ccdummy" so far in this pass (a document may load
    // it at several sizes; each of them selects typefaces) [empty].
    std::unordered_set<font_number> typeface_fonts;
    // Numbers selected in the first pass while no definition of them had been met [empty].
    std::unordered_set<font_number> selected_undefined;
    // view.cur_in_font is one of typeface_fonts (kept up to date wherever either
    // changes, so that a character costs no set lookup) [false].
    bool in_typeface_font;
    int in_wide_plane;          // plane of the placeholder font last selected, -1 when it is
                                // a GB 2312 one or there is none [-1]
    int16_t ziti_stack[ZITI_STACK_SIZE];    // saved typefaces, last in first out
    int ziti_depth;                         // entries in use [0]
};

static fonts_state initial_state()
{
    fonts_state s{};
    s.view = {0.0, nullptr, FONT_NONE, FONT_NONE, 0, false, true, -5};
    s.in_wide_plane = -1;
    return s;
}

static fonts_state st = initial_state();
const fonts_view& dvi_fonts = st.view;

static bool is_typeface_font(font_number k)
{
    return st.typeface_fonts.count(k) != 0;
}

// pair_font and plain_font after a change of in_cc_font or in_typeface_font:
// what char_command does with a character of the current font.
static void update_char_meaning()
{
    st.view.pair_font = st.view.in_cc_font && !st.in_typeface_font && st.in_wide_plane < 0;
    st.view.plain_font = !st.view.in_cc_font && !st.in_typeface_font;
}

static void set_in_font(font_number k)
{
    st.view.cur_in_font = k;
    st.in_typeface_font = k != FONT_NONE && is_typeface_font(k);
    update_char_meaning();
}

static void set_in_cc_font(int is_cc, int wide_plane)
{
    st.view.in_cc_font = is_cc;
    st.in_wide_plane = wide_plane;
    update_char_meaning();
}

// The plane of a placeholder font of a Unicode plane: "ccu" and 0, 2 or 3,
// then "fnt" (any case); -1 for any other name.
static int wide_font_plane(const char* name)
{
    if (strncasecmp(name, "ccu", 3) != 0 || (name[3] != '0' && name[3] != '2' && name[3] != '3'))
        return -1;
    return strncasecmp(name + 4, "fnt", 3) == 0 ? name[3] - '0' : -1;
}

const font_entry* find_font(font_number k)
{
    auto it = st.font_index.find(k);
    return it != st.font_index.end() ? it->second : nullptr;
}

// A placeholder or ccdummy font selected before its definition would mean one
// thing in the first pass and another in the second (which already knows it).
static void check_defined_before_use(font_number k)
{
    if (dvi_io.pass != 0 || st.selected_undefined.count(k) == 0)
        return;
    char message[96];
    snprintf(message, sizeof message, "Chinese font %lld used before its definition!", (long long)k);
    fatal(message);
}

static void add_font_entry(font_number k, int is_cc, int wide_plane, uint32_t checksum, uint32_t s)
{
    font_entry* e = new (std::nothrow) font_entry{k, is_cc, wide_plane, checksum, s, nullptr};
    if (e == nullptr)
        fatal("Insufficient memory!");
    if (st.font_list_last != nullptr)
        st.font_list_last->next = e;
    else
        st.view.font_list = e;
    st.font_list_last = e;
    st.font_index.emplace(k, e);
}

void define_font(font_number k, uint32_t checksum, uint32_t s, uint32_t d, int a, int l, char* name)
{
    name[a + l] = '\0';
    if (strcasecmp(name, "ccdummy") == 0) {
        check_defined_before_use(k);
        if (!dvi_pass.in_postamble) {
            st.view.ccdummy_font = k;
            st.typeface_fonts.insert(k);
            set_in_font(st.view.cur_in_font);
        }
        return;
    }
    int wide_plane = wide_font_plane(name);
    int is_cc = strncasecmp(name, "ccfnt", 5) == 0 || wide_plane >= 0;
    if (is_cc)
        check_defined_before_use(k);
    if (dvi_io.pass == 0 && !dvi_pass.in_postamble)
        add_font_entry(k, is_cc, wide_plane, checksum, s);
    if (dvi_io.pass == 1 && !is_cc)
        write_fnt_def(k, checksum, s, d, a, l, name);
}

void select_font(font_number k)
{
    set_in_font(k);
    if (st.in_typeface_font)
        return;
    const font_entry* e = find_font(k);
    if (e == nullptr && dvi_io.pass == 0)
        st.selected_undefined.insert(k);
    if (e != nullptr && e->is_cc) {
        set_in_cc_font(1, e->wide_plane);
        return;
    }
    set_in_cc_font(0, -1);
    if (dvi_io.pass == 1)
        write_fnt(k);
}

void char_command(int32_t code, int put)
{
    if (st.in_typeface_font) {
        ziti_select(code);
    } else if (!st.view.in_cc_font) {
        if (dvi_io.pass == 1) {
            if (put)
                write_put(code);
            else
                write_set(code);
        }
    } else if (st.in_wide_plane >= 0) {
        wide_code(st.in_wide_plane, code, put);
    } else {
        pair_code(code, put);
    }
}

void char_commands(int32_t first, int32_t second)
{
    if (st.in_typeface_font || !st.view.in_cc_font || st.in_wide_plane >= 0) {
        char_command(first, 0);
        char_command(second, 0);
    } else {
        pair_codes(first, second);
    }
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void rewrite_bmf_special(const char* text)
{
    bmf_replacement r;
    if (!describe_bmf_special(text, dvi_units_per_inch(), &r))
        return;
    write_byte(OP_PUSH);
    write_byte(OP_RIGHT4);
    write_be(r.right4, 4);
    write_byte(OP_DOWN4);
    write_be(r.down4, 4);
    write_xxx(r.special);
    write_byte(OP_POP);
    note_picture_depth();
}

void do_special(char* text)
{
    while (is_blank(*text))
        text++;
    // "ZiTi=" in any case, letter by letter (a letter | 0x20 is its small form; no other
    // character gives a small letter so); a document has a special at every paragraph.
    char first = (char)(*text | 0x20);
    if (first == 'z' && (text[1] | 0x20) == 'i' && (text[2] | 0x20) == 't' && (text[3] | 0x20) == 'i' &&
        text[4] == '=') {
        ziti_select((unsigned char)text[5]);
        return;
    }
    if (dvi_io.pass != 1)
        return;
    if (first == 'b' && strncasecmp(text, "BMF=", 4) == 0)
        rewrite_bmf_special(text + 4);
    else
        write_xxx(text);
}

void ziti_select(int ch)
{
    int c = ch & 0xFF;
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    int t = c - '@';
    if (t == -1)
        ziti_push();
    else if (t == -2)
        ziti_pop();
    else
        st.view.cur_typeface = t;
}

void ziti_push()
{
    if (st.ziti_depth == ZITI_STACK_SIZE)
        fatal("Ziti stack overflow!");
    st.ziti_stack[st.ziti_depth++] = (int16_t)st.view.cur_typeface;
}

void ziti_pop()
{
    if (st.ziti_depth == 0)
        fatal("Ziti stack underflow!");
    st.view.cur_typeface = st.ziti_stack[--st.ziti_depth];
}

void reset_typeface_state()
{
    st.view.cur_typeface = -5;
    st.ziti_depth = 0;
    st.typeface_fonts.clear();
    set_in_font(st.view.cur_in_font);
}

void reset_fonts()
{
    while (font_entry* e = st.view.font_list) {
        st.view.font_list = e->next;
        delete e;
    }
    st = initial_state();  // the tables' memory goes with the old ones
}

void reset_page_fonts()
{
    set_in_font(FONT_NONE);
    set_in_cc_font(0, -1);
}

void compute_pk_scaled_size()
{
    st.view.pk_scaled_size = generated_dpi * pk_design_size / (options.mag * options.dpix / 1000);
}

void write_pk_font_defs()
{
    if (dvi_chars.pk_font_count == 0)
        return;  // no sizes needed: a file without Chinese may have any units
    double u = dvi_inches_per_unit();
    double t = 1.3195991648073198e-08 / u;
    int32_t d = to_int32_checked(pk_design_size * 1048576 * t + 0.5);
    int32_t s = to_int32_checked(st.view.pk_scaled_size * 1048576 * t + 0.5);
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        char name[PREFIX_MAX + 16];
        int l = snprintf(name, sizeof name, "%s%03d", options.pk_prefix, i);
        write_fnt_def(dvi_chars.pk_font_numbers[i], generated_font_checksum(i), (uint32_t)s, (uint32_t)d, 0,
                      l, name);
    }
}
