// chars: collection of the distinct Chinese characters.
//
// The first pass keeps one set of indices per (placeholder font, kind), found
// through a hash index (and a one-entry cache, since a document sets many
// characters in a row in one font). A set starts as a sorted array of indices
// and becomes a bit per possible index once the array would take more bytes
// than the bits, so a document of many fonts with few characters each costs a
// few bytes per character, and a large set one bit per possible index. Between
// the passes the sets are flattened into used_chars (in index order within each
// set, in the order the sets were created), sorted, and cut into groups of 128,
// one per generated font. The second pass finds each character again by binary
// search.
#include "dvi/chars.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "app/molveran.h"
#include "app/reports.h"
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
    int32_t count;      // number of distinct indices
    int32_t capacity;   // entries allocated in `indices`
    uint16_t* indices;  // sorted ascending, while `bits` is nullptr
    uint8_t* bits;      // bit (index % 8) of byte (index / 8), once the set is large
    char_set* next;
};

struct set_key {
    font_number font;
    uint8_t kind;
    bool operator==(const set_key& o) const { return font == o.font && kind == o.kind; }
};

struct set_key_hash {
    size_t operator()(const set_key& k) const
    {
        return std::hash<uint64_t>()((uint64_t)k.font * 256u + k.kind);
    }
};

static char_set* char_sets = nullptr;       // in the order of creation
static char_set** char_sets_tail = &char_sets;
// Every set by (font, kind), and the one found last.
static std::unordered_map<set_key, char_set*, set_key_hash> set_index;
static char_set* last_set = nullptr;

constexpr int32_t FIRST_CAPACITY = 4;       // indices of a new set's array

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

// Bytes of a set's bits: one bit per possible index.
static size_t bit_bytes()
{
    return (size_t)(max_char_index + 8) / 8;
}

static char_set* find_set(font_number font, uint8_t kind)
{
    if (last_set != nullptr && last_set->kind == kind && last_set->font == font)
        return last_set;
    auto found = set_index.find(set_key{font, kind});
    if (found != set_index.end())
        return last_set = found->second;
    char_set* set = (char_set*)checked_alloc(sizeof(char_set));
    set->font = font;
    set->kind = kind;
    set->capacity = FIRST_CAPACITY;
    set->indices = (uint16_t*)checked_alloc(FIRST_CAPACITY * sizeof(uint16_t));
    set_index.emplace(set_key{font, kind}, set);
    *char_sets_tail = set;
    char_sets_tail = &set->next;
    return last_set = set;
}

// The array of a set has become as large as its bits would be: switch.
static void switch_to_bits(char_set* set)
{
    set->bits = (uint8_t*)checked_alloc(bit_bytes());
    for (int32_t j = 0; j < set->count; j++)
        set->bits[set->indices[j] / 8] |= (uint8_t)(1u << (set->indices[j] % 8));
    free(set->indices);
    set->indices = nullptr;
    set->capacity = 0;
}

// Doubles a full array; false when the doubled array would take more bytes
// than the bits.
static bool grow_array(char_set* set)
{
    size_t bytes = (size_t)set->capacity * 2 * sizeof(uint16_t);
    if (bytes > bit_bytes())
        return false;
    uint16_t* grown = (uint16_t*)realloc(set->indices, bytes);
    if (grown == nullptr)
        fatal("Insufficient memory!");
    set->indices = grown;
    set->capacity *= 2;
    return true;
}

// Adds index i (0..max_char_index) to the set unless it is there; true when added.
static bool add_index(char_set* set, int32_t i)
{
    if (set->bits == nullptr) {
        uint16_t* end = set->indices + set->count;
        size_t pos = (size_t)(std::lower_bound(set->indices, end, (uint16_t)i) - set->indices);
        if (pos < (size_t)set->count && set->indices[pos] == i)
            return false;
        if (set->count < set->capacity || grow_array(set)) {
            uint16_t* at = set->indices + pos;
            memmove(at + 1, at, ((size_t)set->count - pos) * sizeof(uint16_t));
            *at = (uint16_t)i;
            set->count++;
            return true;
        }
        switch_to_bits(set);
    }
    uint8_t bit = (uint8_t)(1u << (i % 8));
    if ((set->bits[i / 8] & bit) != 0)
        return false;
    set->bits[i / 8] |= bit;
    set->count++;
    return true;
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
        if (pass == 0)
            report_dropped_pair(index, __LINE__);
        return;
    }
    int32_t i = (int32_t)index;
    check_typeface(i);
    uint8_t kind = char_kind(i, cur_typeface);
    if (pass == 0) {
        if (add_index(find_set(cur_in_font, kind), i))
            report_first_use(kind, i);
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

// compare_used is a total order on the records (each triple occurs once), so
// every correct sort gives the same table; this one is O(n log n) at worst.
void sort_used_chars()
{
    std::sort(used_chars, used_chars + used_count,
              [](const used_char& a, const used_char& b) { return compare_used(a, b) < 0; });
}

static void free_set(char_set* set)
{
    free(set->indices);
    free(set->bits);
    free(set);
}

// Forgets every set (after flattening, or at a reset).
static void drop_sets()
{
    while (char_set* set = char_sets) {
        char_sets = set->next;
        free_set(set);
    }
    char_sets_tail = &char_sets;
    std::unordered_map<set_key, char_set*, set_key_hash>().swap(set_index);
    last_set = nullptr;
}

static void flatten_sets()
{
    int32_t j = 0;
    size_t bytes = bit_bytes();
    for (char_set* set = char_sets; set != nullptr; set = set->next) {
        int32_t appended = 0;
        if (set->bits == nullptr) {
            for (int32_t k = 0; k < set->count; k++, appended++)
                used_chars[j++] = used_char{set->font, (int16_t)set->indices[k], set->kind};
        } else {
            for (size_t b = 0; b < bytes; b++)
                for (int bit = 0; bit < 8; bit++)
                    if (set->bits[b] & (1u << bit)) {
                        used_chars[j++] = used_char{set->font, (int16_t)(b * 8 + bit), set->kind};
                        appended++;
                    }
        }
        if (appended != set->count)
            fatal("Unexpected error!");
    }
    drop_sets();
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

void reset_chars()
{
    drop_sets();
    free(used_chars);
    free(pk_font_numbers);
    used_chars = nullptr;
    pk_font_numbers = nullptr;
    used_count = 0;
    pk_font_count = 0;
    level1_start = 1410;
    level2_start = 5170;
    max_char_index = 8177;
    pending_byte = -1;
}
