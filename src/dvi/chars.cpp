// chars: collection of the distinct Chinese characters.
//
// The first pass keeps one bit set per (placeholder font, kind): a bit per
// possible index, so a character costs a bit test. Between the passes the sets
// are flattened into used_chars (already in index order within each set),
// sorted, and cut into groups of 128, one per generated font. The second pass
// finds each character again by binary search.
#include "dvi/chars.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/molveran.h"
#include "dvi/fonts.h"

int level1_start = 1410;
int level2_start = 5170;
int max_char_index = 8177;
int32_t pending_byte = -1;

used_char* used_chars = nullptr;
int32_t used_count = 0;
int pk_font_count = 0;
font_number* pk_font_numbers = nullptr;

// The indices used in one placeholder font under one kind (first pass only).
struct char_set {
    font_number font;   // cur_in_font when the pair was set
    uint8_t kind;
    int32_t count;      // number of bits set
    uint8_t* bits;      // bit (index % 8) of byte (index / 8)
    char_set* next;
};

static char_set* char_sets = nullptr;       // in the order of creation
static char_set** char_sets_tail = &char_sets;

void set_vorsteg_boundaries()
{
    level1_start += 470;
    level2_start += 470;
    max_char_index += 470;
}

uint8_t char_kind(int32_t index, int t)
{
    if (index < level1_start)
        return 1;
    int kind = index < level2_start ? 2 * t : 2 * t + 1;
    return (uint8_t)(kind & 0xFF);
}

void reset_pairs()
{
    pending_byte = -1;
}

void pair_code(int32_t code, int put)
{
    if (pending_byte == -1) {
        pending_byte = code;
        return;
    }
    int64_t index = ((int64_t)pending_byte - 33) * 94 + ((int64_t)code - 33);
    pending_byte = -1;
    use_char(index, put);
}

static void* checked_alloc(size_t size)
{
    void* p = calloc(1, size > 0 ? size : 1);
    if (p == nullptr)
        fatal("Insufficient memory!");
    return p;
}

static char_set* find_set(font_number font, uint8_t kind)
{
    for (char_set* set = char_sets; set != nullptr; set = set->next)
        if (set->kind == kind && set->font == font)
            return set;
    char_set* set = (char_set*)checked_alloc(sizeof(char_set));
    set->font = font;
    set->kind = kind;
    set->bits = (uint8_t*)checked_alloc((size_t)(max_char_index + 8) / 8);
    *char_sets_tail = set;
    char_sets_tail = &set->next;
    return set;
}

// A level-1 or level-2 character needs a typeface that names a catalogue entry.
static void check_typeface(int32_t index)
{
    if (index < level1_start || (cur_typeface >= 0 && cur_typeface <= 26))
        return;
    char message[160];
    snprintf(message, sizeof message,
             "Chinese character %d set before any valid typeface was chosen "
             "(\\special{ZiTi=...} missing)!",
             (int)index);
    fatal(message);
}

void use_char(int64_t index, int put)
{
    if (index > max_char_index || index < 0) {
        if (pass == 0 && !options.quiet)
            warning("invalid char no.", __LINE__);
        return;
    }
    int32_t i = (int32_t)index;
    check_typeface(i);
    uint8_t kind = char_kind(i, cur_typeface);
    if (pass == 0) {
        char_set* set = find_set(cur_in_font, kind);
        uint8_t bit = (uint8_t)(1u << (i % 8));
        if ((set->bits[i / 8] & bit) == 0) {
            set->bits[i / 8] |= bit;
            set->count++;
        }
        return;
    }
    font_number f;
    int c;
    lookup_used_char(cur_typeface, cur_in_font, i, &f, &c);
    if (f != cur_out_font)
        write_fnt(f);
    if (put)
        write_put(c);
    else
        write_set(c);
}

int compare_used(const used_char& a, const used_char& b)
{
    if (a.kind != b.kind)
        return (int)a.kind - (int)b.kind;
    if (a.code != b.code)
        return (int)a.code - (int)b.code;
    return a.font < b.font ? -1 : a.font > b.font ? 1 : 0;
}

void sort_used_chars()
{
    int32_t n = used_count;
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i - gap; j >= 0 && compare_used(used_chars[j], used_chars[j + gap]) > 0;
                 j -= gap) {
                used_char t = used_chars[j];
                used_chars[j] = used_chars[j + gap];
                used_chars[j + gap] = t;
            }
}

static void flatten_sets()
{
    int32_t j = 0;
    size_t bytes = (size_t)(max_char_index + 8) / 8;
    while (char_set* set = char_sets) {
        int32_t appended = 0;
        for (size_t b = 0; b < bytes; b++)
            for (int bit = 0; bit < 8; bit++)
                if (set->bits[b] & (1u << bit)) {
                    used_chars[j++] = used_char{set->font, (int16_t)(b * 8 + bit), set->kind};
                    appended++;
                }
        if (appended != set->count)
            fatal("Unexpected error!");
        char_sets = set->next;
        free(set->bits);
        free(set);
    }
    char_sets_tail = &char_sets;
}

static void number_generated_fonts()
{
    font_number n = 0;
    for (int i = 0; i < pk_font_count; i++) {
        for (const font_entry* e; (e = find_font(n)) != nullptr && !e->is_cc;)
            n++;
        pk_font_numbers[i] = n++;
    }
}

void build_used_chars()
{
    int64_t total = 0;
    for (char_set* set = char_sets; set != nullptr; set = set->next)
        total += set->count;
    if (total > INT32_MAX - 127)
        fatal("Insufficient memory!");
    used_count = (int32_t)total;
    compute_pk_scaled_size();
    if (used_count > 0)
        used_chars = (used_char*)checked_alloc((size_t)used_count * sizeof(used_char));
    flatten_sets();
    sort_used_chars();
    pk_font_count = (used_count + 127) / 128;
    if (pk_font_count > 0)
        pk_font_numbers = (font_number*)checked_alloc((size_t)pk_font_count * sizeof(font_number));
    number_generated_fonts();
}

static bool same_key(const used_char& a, const used_char& b)
{
    return compare_used(a, b) == 0;
}

void lookup_used_char(int t, font_number font, int32_t index, font_number* pk_font, int* code)
{
    used_char key{font, (int16_t)index, char_kind(index, t)};
    int32_t lo = 0, hi = used_count - 1, pos = -1;
    if (used_count > 0) {
        if (same_key(used_chars[lo], key))
            pos = lo;
        else if (same_key(used_chars[hi], key))
            pos = hi;
        while (pos < 0 && hi - lo > 1) {
            int32_t mid = (lo + hi) / 2;
            int cmp = compare_used(used_chars[mid], key);
            if (cmp == 0)
                pos = mid;
            else if (cmp < 0)
                lo = mid;
            else
                hi = mid;
        }
    }
    if (pos < 0)
        fatal("Unexpected error!");
    *pk_font = pk_font_numbers[pos / 128];
    *code = pos % 128;
}
