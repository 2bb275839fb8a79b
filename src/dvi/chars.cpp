// chars: collection of the distinct Chinese characters.
//
// The first pass keeps one set of indices per (placeholder font, kind), found through a hash index (and a
// one-entry cache, since a document sets many characters in a row in one font). A set starts as a sorted
// array of indices and becomes a bit per possible index once the array would take more bytes than the
// bits, so a document of many fonts with few characters each costs a few bytes per character, and a large
// set one bit per possible index. Between the passes used_chars is written from the sets in its sorted
// order (a counting sort by index within each kind: place_sets) and cut into groups of 128, one per
// generated font, and each member of a set keeps its position there: the second pass finds a character
// through the cached set, its rank in the set (a search in the small array, or a count of bits) and the
// position of that rank, or at once through the set's direct table. The sets of the current font and
// typeface make the pair_view, through which the command loop handles most pairs itself: one bit test
// (first pass) or one table entry (second pass).
#include "dvi/chars.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/molveran.h"
#include "base/char_kinds.h"
#include "base/reports.h"
#include "dvi/dvi_commands.h"
#include "dvi/fonts.h"

// The indices used in one placeholder font under one kind. The first pass collects them; between the
// passes each member gets its position in used_chars (place_sets, or index_used_chars from a table).
struct char_set {
    font_number font;   // cur_in_font when the pair was set
    uint8_t kind;
    int32_t count;      // number of distinct indices
    int32_t capacity;   // entries allocated in `indices`
    uint16_t* indices;  // sorted ascending, while `bits` is nullptr
    uint64_t* bits;     // bit (index % 64) of word (index / 64), once the set is large
    uint16_t* ranks;    // second pass, with bits: members in the words before word w
    int32_t* positions; // second pass: position in used_chars of the r-th smallest member
    int32_t placed;     // second pass: entries of `positions` filled so far
    uint16_t* direct;   // second pass, most sets: position - direct_base of each index from direct_first
                        // to direct_last, NO_MEMBER for a non-member (two bytes an entry: few cache lines)
    int32_t direct_first, direct_last, direct_base;  // smallest and largest member, position of the first
    char_set* next;
};

struct set_key {
    font_number font;
    uint8_t kind;
    bool operator==(const set_key& o) const { return font == o.font && kind == o.kind; }
};

struct set_key_hash {
    size_t operator()(const set_key& k) const { return (size_t)((uint64_t)k.font * 256u + k.kind); }
};

constexpr int32_t FIRST_CAPACITY = 4;       // indices of a new set's array
constexpr uint16_t NO_MEMBER = NO_PAIR;     // entry of a direct table for a non-member

// Position of index i through the direct table of `set` (which has one); -1 when i is no member.
static inline int32_t direct_position(const char_set* set, int32_t i)
{
    if (i < set->direct_first || i > set->direct_last)
        return -1;
    uint16_t entry = set->direct[i - set->direct_first];
    return entry != NO_MEMBER ? set->direct_base + entry : -1;
}

// The sets of the current placeholder font under the current typeface, for the three classes of index
// (symbols, level 1, level 2); a null entry is looked up when it is needed. Valid while font, typeface
// and pass stay.
struct set_context {
    font_number font;
    int typeface, pass;
    char_set* sets[3];
};
static const set_context no_context = {FONT_NONE, -5, -1, {nullptr, nullptr, nullptr}};

// A pair_view of one font, typeface and pass while the sets stay. In the first pass its known bits are a
// part of what the context's sets hold: made from them with the view, then marked by use_char for every
// index that it records or finds there, so an index of a small set costs one call per context.
struct cached_view {
    font_number font;
    int typeface, pass;         // pass -1: none
    uint32_t generation;        // chars_state::generation when it was made
    uint32_t used;              // chars_state::clock when it was last found
    pair_view view;
    uint64_t known[(8177 + 470 + 64) / 64];  // view.known of the first pass: a bit per index
};
constexpr int VIEW_ROW_BITS = 5;  // views: VIEW_WAYS entries for each of 2^VIEW_ROW_BITS hashes, of which
constexpr size_t VIEW_WAYS = 4, VIEW_CACHE = VIEW_WAYS << VIEW_ROW_BITS;  // the least lately used goes

// The module's state; `view` is what others read. Initial values in brackets.
struct chars_state {
    chars_view view;            // see chars.h
    int32_t pending_byte;       // first code of a pair waiting for its second, -1 none [-1]
    int32_t pending_wide;       // the same for the placeholder fonts of whole planes [-1]
    char_set* char_sets;        // every set, in the order of creation [nullptr]
    char_set* char_sets_last;   // the last of them [nullptr]
    std::unordered_map<set_key, char_set*, set_key_hash> set_index;  // every set by (font, kind) [empty]
    // The set found last for each kind: a document sets many characters in a row in one font [none].
    char_set* last_set[256];
    set_context context;        // the sets of the current font and typeface [no_context]
    cached_view views[VIEW_CACHE];  // current_pair_view's answers, by font and typeface [none]
    uint32_t generation;        // counts the times the sets were made anew (views before are void) [0]
    uint32_t clock;             // counts the views found [0]
    font_select* selects;       // the command selecting each generated font [nullptr]
};

static chars_state initial_state()
{
    chars_state s{};
    s.view = {1410, 5170, 8177, nullptr, 0, 0, nullptr, nullptr};
    s.pending_byte = -1;
    s.pending_wide = -1;
    s.context = no_context;
    for (cached_view& c : s.views)
        c.pass = -1;
    return s;
}

static chars_state st = initial_state();
const chars_view& dvi_chars = st.view;

void set_vorsteg_boundaries()
{
    st.view.level1_start += 470;
    st.view.level2_start += 470;
    st.view.max_char_index += 470;
}

uint8_t char_kind(int32_t index, int t)
{
    if (index < st.view.level1_start)
        return 1;
    int kind = index < st.view.level2_start ? 2 * t : 2 * t + 1;
    return (uint8_t)(kind & 0xFF);
}

void reset_pairs()
{
    st.pending_byte = -1;
    st.pending_wide = -1;
}

void pair_codes(int32_t first, int32_t second)
{
    if (st.pending_byte != -1) {
        pair_code(first, 0);
        pair_code(second, 0);
        return;
    }
    use_char(((int64_t)first - 33) * 94 + ((int64_t)second - 33), 0);
}

static void* checked_alloc(size_t size)
{
    void* p = calloc(1, size > 0 ? size : 1);
    if (p == nullptr)
        fatal("Insufficient memory!");
    return p;
}

// Possible indices of a set of `kind`: a GB 2312 index, or a code of a plane.
static size_t possible_indices(uint8_t kind)
{
    return is_wide_kind(kind) ? (size_t)WIDE_CODES : (size_t)st.view.max_char_index + 1;
}

// Words of a set's bits: one bit per possible index.
static size_t bit_words(uint8_t kind)
{
    return (possible_indices(kind) + 63) / 64;
}

static size_t bit_bytes(uint8_t kind)
{
    return bit_words(kind) * sizeof(uint64_t);
}

static uint64_t bit_of(int32_t i)
{
    return (uint64_t)1 << (i % 64);
}

// The set of (font, kind), or nullptr.
static char_set* existing_set(font_number font, uint8_t kind)
{
    char_set* last = st.last_set[kind];
    if (last != nullptr && last->font == font)
        return last;
    auto found = st.set_index.find(set_key{font, kind});
    return found != st.set_index.end() ? st.last_set[kind] = found->second : nullptr;
}

static char_set* find_set(font_number font, uint8_t kind)
{
    if (char_set* known = existing_set(font, kind))
        return known;
    char_set* set = (char_set*)checked_alloc(sizeof(char_set));
    set->font = font;
    set->kind = kind;
    set->capacity = FIRST_CAPACITY;
    set->indices = (uint16_t*)checked_alloc(FIRST_CAPACITY * sizeof(uint16_t));
    st.set_index.emplace(set_key{font, kind}, set);
    if (st.char_sets_last != nullptr)
        st.char_sets_last->next = set;
    else
        st.char_sets = set;
    st.char_sets_last = set;
    // A view made while the set was missing learns its members from use_char.
    return st.last_set[kind] = set;
}

// The array of a set has become as large as its bits would be: switch.
static void switch_to_bits(char_set* set)
{
    set->bits = (uint64_t*)checked_alloc(bit_bytes(set->kind));
    for (int32_t j = 0; j < set->count; j++)
        set->bits[set->indices[j] / 64] |= bit_of(set->indices[j]);
    free(set->indices);
    set->indices = nullptr;
    set->capacity = 0;
    // The members stay as they were: views need not change.
}

// Doubles a full array; false when the doubled array would take more bytes
// than the bits.
static bool grow_array(char_set* set)
{
    size_t bytes = (size_t)set->capacity * 2 * sizeof(uint16_t);
    if (bytes > (possible_indices(set->kind) + 7) / 8)  // one bit per possible index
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
    uint64_t bit = bit_of(i);
    if ((set->bits[i / 64] & bit) != 0)
        return false;
    set->bits[i / 64] |= bit;
    set->count++;
    return true;
}

// A level-1 or level-2 character needs a typeface that names a catalogue entry.
static void check_typeface(int32_t index)
{
    if (index < st.view.level1_start || (dvi_fonts.cur_typeface >= 0 && dvi_fonts.cur_typeface <= 26))
        return;
    char message[160];
    snprintf(message, sizeof message,
             "Chinese character %d set before any valid typeface was chosen "
             "(\\special{ZiTi=...} missing)!",
             (int)index);
    fatal(message);
}

static int32_t position_of(const char_set* set, int32_t i);
static void mark_known(font_number font, int typeface, int32_t i);

// Selects generated font k in the output unless it is selected: write_fnt,
// with fnt1/fnt2 written straight into the output block while it has room
// (the second pass changes font at almost every character).
static inline void select_output_font(font_number k)
{
    dvi_stream& s = dvi_io_detail::stream;
    if (k == s.cur_out_font)
        return;
    if (s.pass != 1 || k < FNT_NUM_COUNT || k > 0xFFFF || s.out_window.end - s.out_window.next < 3) {
        write_fnt(k);
        return;
    }
    uint8_t* o = s.out_window.next;
    if (k <= 0xFF) {
        o[0] = OP_FNT1;
        o[1] = (uint8_t)k;
        s.out_window.next += 2;
    } else {
        o[0] = OP_FNT1 + 1;  // fnt2
        o[1] = (uint8_t)(k >> 8);
        o[2] = (uint8_t)k;
        s.out_window.next += 3;
    }
    s.cur_out_font = k;
}

void use_char(int64_t index, int put)
{
    if (index > st.view.max_char_index || index < 0) {
        if (dvi_io.pass == 0)
            report_dropped_pair(index, __LINE__);
        return;
    }
    int32_t i = (int32_t)index;
    check_typeface(i);
    font_number font = dvi_fonts.cur_in_font;
    int typeface = dvi_fonts.cur_typeface;
    int pass = dvi_io.pass;
    if (st.context.font != font || st.context.typeface != typeface || st.context.pass != pass)
        st.context = {font, typeface, pass, {nullptr, nullptr, nullptr}};
    int slot = i < st.view.level1_start ? 0 : i < st.view.level2_start ? 1 : 2;
    char_set*& set = st.context.sets[slot];
    if (set == nullptr) {
        uint8_t kind = char_kind(i, typeface);
        set = pass == 0 ? find_set(font, kind) : existing_set(font, kind);
    }
    if (pass == 0) {
        // Unless a large set has it already (the usual case): add it.
        if (set->bits == nullptr || (set->bits[i / 64] & bit_of(i)) == 0) {
            if (add_index(set, i))
                report_first_use(char_kind(i, typeface), i);
        }
        mark_known(font, typeface, i);
        return;
    }
    // A large set's direct table answers at once; the rest goes through position_of.
    int32_t pos;
    if (set == nullptr || set->direct == nullptr || (pos = direct_position(set, i)) < 0)
        pos = position_of(set, i);
    select_output_font(st.view.pk_font_numbers[pos / 128]);
    if (st.view.use_counts != nullptr && st.view.use_counts[pos] < UINT32_MAX)
        st.view.use_counts[pos]++;
    // Codes of generated fonts are 0..127: set_char_c, one byte.
    if (put)
        write_put(pos % 128);
    else
        write_byte(pos % 128);
}

void pair_code(int32_t code, int put)
{
    if (st.pending_byte == -1) {
        st.pending_byte = code;
        return;
    }
    int64_t index = ((int64_t)st.pending_byte - 33) * 94 + ((int64_t)code - 33);
    st.pending_byte = -1;
    use_char(index, put);
}

void wide_code(int plane, int32_t code, int put)
{
    if (st.pending_wide == -1) {
        st.pending_wide = code;
        return;
    }
    int32_t high = st.pending_wide;
    st.pending_wide = -1;
    if (high < 0 || high > 0xFF || code < 0 || code > 0xFF) {
        if (dvi_io.pass == 0)
            report_dropped_wide_pair(plane, high, code, __LINE__);
        return;
    }
    use_wide_char(plane, high * 256 + code, put);
}

// The wide characters take the sets of their own kinds (a bit per code of the
// plane once large), found through last_set; the context of use_char is not
// touched.
void use_wide_char(int plane, int32_t code, int put)
{
    int typeface = dvi_fonts.cur_typeface;
    if (typeface < 0 || typeface > 26) {
        char message[160];
        snprintf(message, sizeof message,
                 "Chinese character U+%04X set before any valid typeface was chosen "
                 "(\\special{ZiTi=...} missing)!",
                 (unsigned)(plane * WIDE_CODES + code));
        fatal(message);
    }
    uint8_t kind = (uint8_t)wide_kind(typeface, wide_plane_slot(plane));
    font_number font = dvi_fonts.cur_in_font;
    if (dvi_io.pass == 0) {
        if (add_index(find_set(font, kind), code))
            report_first_use(kind, code);
        return;
    }
    int32_t pos = position_of(existing_set(font, kind), code);
    select_output_font(st.view.pk_font_numbers[pos / 128]);
    if (st.view.use_counts != nullptr && st.view.use_counts[pos] < UINT32_MAX)
        st.view.use_counts[pos]++;
    if (put)
        write_put(pos % 128);
    else
        write_byte(pos % 128);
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
void sort_used_chars(used_char* records, int32_t count)
{
    std::sort(records, records + count,
              [](const used_char& a, const used_char& b) { return compare_used(a, b) < 0; });
}

static void free_set(char_set* set)
{
    free(set->indices);
    free(set->bits);
    free(set->ranks);
    free(set->positions);
    free(set->direct);
    free(set);
}

// Forgets every set (after flattening, or at a reset).
static void drop_sets()
{
    while (char_set* set = st.char_sets) {
        st.char_sets = set->next;
        free_set(set);
    }
    st.char_sets_last = nullptr;
    std::unordered_map<set_key, char_set*, set_key_hash>().swap(st.set_index);
    for (char_set*& last : st.last_set)
        last = nullptr;
    st.context = no_context;
    st.generation++;
}

// Calls visit(index) for each member of `set` in ascending order; fatal when
// they are not `count`.
template <typename F>
static void for_each_member(const char_set* set, F visit)
{
    int32_t seen = 0;
    if (set->bits == nullptr) {
        for (; seen < set->count; seen++)
            visit((int32_t)set->indices[seen]);
    } else {
        size_t words = bit_words(set->kind);
        for (size_t w = 0; w < words; w++)
            for (uint64_t word = set->bits[w]; word != 0; word &= word - 1, seen++)
                visit((int32_t)(w * 64) + __builtin_ctzll(word));
    }
    if (seen != set->count)
        fatal("Unexpected error!");
}

// Writes used_chars in its sorted order straight from the collected sets, and
// gives each set the positions of its members there: the sets of one kind in
// ascending order of font, each index's records counted out first (a counting
// sort by index within each kind, the records of one index in font order).
static void place_sets()
{
    size_t n = 0;
    for (char_set* set = st.char_sets; set != nullptr; set = set->next)
        n++;
    char_set** order = (char_set**)checked_alloc(n * sizeof(char_set*));
    n = 0;
    for (char_set* set = st.char_sets; set != nullptr; set = set->next)
        order[n++] = set;
    std::sort(order, order + n, [](const char_set* a, const char_set* b) {
        return a->kind != b->kind ? a->kind < b->kind : a->font < b->font;
    });
    size_t most = 1;  // the most possible indices of a kind (a plane's codes for the wide kinds)
    for (size_t k = 0; k < n; k++)
        most = std::max(most, possible_indices(order[k]->kind));
    int32_t* next = (int32_t*)checked_alloc(most * sizeof(int32_t));  // per index: count, then position
    int32_t placed = 0;
    for (size_t first = 0, end; first < n; first = end) {
        for (end = first; end < n && order[end]->kind == order[first]->kind;)
            end++;
        size_t indices = possible_indices(order[first]->kind);
        memset(next, 0, indices * sizeof(int32_t));
        for (size_t k = first; k < end; k++)
            for_each_member(order[k], [next](int32_t i) { next[i]++; });
        for (size_t i = 0; i < indices; i++) {
            int32_t count = next[i];
            next[i] = placed;
            placed += count;
        }
        for (size_t k = first; k < end; k++) {
            char_set* set = order[k];
            set->positions = (int32_t*)checked_alloc((size_t)set->count * sizeof(int32_t));
            for_each_member(set, [set, next](int32_t i) {
                int32_t pos = next[i]++;
                st.view.used_chars[pos] = used_char{set->font, (uint16_t)i, set->kind};
                set->positions[set->placed++] = pos;
            });
        }
    }
    free(next);
    free(order);
}

static void number_generated_fonts()
{
    font_number n = 0;
    for (int i = 0; i < st.view.pk_font_count; i++) {
        for (const font_entry* e; (e = find_font(n)) != nullptr && !e->is_cc;)
            n++;
        st.view.pk_font_numbers[i] = n++;
    }
}

// One DVI font number for each group of 128 records (numbered later).
static void allocate_font_numbers()
{
    st.view.pk_font_count = (st.view.used_count + 127) / 128;
    st.view.pk_font_numbers = nullptr;
    st.selects = nullptr;
    if (st.view.pk_font_count > 0) {
        st.view.pk_font_numbers =
            (font_number*)checked_alloc((size_t)st.view.pk_font_count * sizeof(font_number));
        st.selects = (font_select*)checked_alloc((size_t)st.view.pk_font_count * sizeof(font_select));
    }
}

// The commands that select the numbered generated fonts, as write_fnt makes them.
static void make_font_selects()
{
    for (int i = 0; i < st.view.pk_font_count; i++) {
        font_number k = st.view.pk_font_numbers[i];
        font_select& f = st.selects[i];
        f = font_select{k, {0}, 0};
        if (k >= 0 && k < FNT_NUM_COUNT) {
            f.bytes[f.length++] = (uint8_t)(OP_FNT_NUM_0 + k);
            continue;
        }
        uint32_t n = k >= 0 && k <= 0xFF ? 1 : k >= 0 && k <= 0xFFFF ? 2 : k >= 0 && k <= 0xFFFFFF ? 3 : 4;
        f.bytes[f.length++] = (uint8_t)(OP_FNT1 + n - 1);
        for (uint32_t b = n; b-- > 0;)
            f.bytes[f.length++] = (uint8_t)((uint32_t)k >> (8 * b));
    }
}

static void index_sets();
static void index_used_chars();

static void allocate_use_counts()
{
    free(st.view.use_counts);
    st.view.use_counts = nullptr;
    if (options.type1 && st.view.used_count > 0)
        st.view.use_counts = (uint32_t*)checked_alloc((size_t)st.view.used_count * sizeof(uint32_t));
}

void build_used_chars()
{
    int64_t total = 0;
    for (char_set* set = st.char_sets; set != nullptr; set = set->next)
        total += set->count;
    if (total > INT32_MAX - 127)
        fatal("Insufficient memory!");
    st.view.used_count = (int32_t)total;
    compute_pk_scaled_size();
    if (st.view.used_count > 0)
        st.view.used_chars = (used_char*)checked_alloc((size_t)st.view.used_count * sizeof(used_char));
    place_sets();
    index_sets();
    allocate_font_numbers();
    number_generated_fonts();
    make_font_selects();
    allocate_use_counts();
}

void load_used_chars(const used_char* records, int32_t count, const font_number* numbers)
{
    drop_sets();
    free(st.view.used_chars);
    free(st.view.pk_font_numbers);
    free(st.selects);
    st.view.used_chars = nullptr;
    st.view.used_count = count;
    if (count > 0) {
        st.view.used_chars = (used_char*)checked_alloc((size_t)count * sizeof(used_char));
        memcpy(st.view.used_chars, records, (size_t)count * sizeof(used_char));
    }
    index_used_chars();
    allocate_font_numbers();
    allocate_use_counts();
    if (st.view.pk_font_count > 0)
        memcpy(st.view.pk_font_numbers, numbers, (size_t)st.view.pk_font_count * sizeof(font_number));
    make_font_selects();
}

// Number of bits set in w.
static int popcount(uint64_t w)
{
    w = w - ((w >> 1) & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return (int)((w * 0x0101010101010101u) >> 56);
}

// Rank of member i in a set: the number of smaller members; -1 when i is no member.
static int32_t rank_in_set(const char_set* set, int32_t i)
{
    if (set->bits == nullptr) {
        const uint16_t* first = set->indices;
        const uint16_t* end = first + set->count;
        const uint16_t* at = std::lower_bound(first, end, (uint16_t)i);
        return at != end && *at == i ? (int32_t)(at - first) : -1;
    }
    uint64_t word = set->bits[i / 64];
    if ((word & bit_of(i)) == 0)
        return -1;
    return set->ranks[i / 64] + popcount(word & (bit_of(i) - 1));
}

// Position in used_chars of index i of `set` (nullptr: no set); fatal when the
// character was not collected.
static int32_t position_of(const char_set* set, int32_t i)
{
    if (set != nullptr && set->direct != nullptr) {
        int32_t pos = direct_position(set, i);
        if (pos < 0)
            fatal("Unexpected error!");
        return pos;
    }
    int32_t rank = set != nullptr ? rank_in_set(set, i) : -1;
    if (rank < 0)
        fatal("Unexpected error!");
    return set->positions[rank];
}

// Entries that the direct tables of the large sets may have together (1 MB);
// the sets beyond go through their ranks (one step more per character).
constexpr size_t DIRECT_TABLE_BUDGET = 512u << 10;

// A position for every index of a set from its smallest member to its
// largest (a kind holds one class of index: symbols, level 1 or level 2),
// while the budget lasts. The members' positions ascend; a set whose
// positions span NO_MEMBER or more (many fonts share its kind) goes through
// its ranks or its small array.
static void make_direct_table(char_set* set, size_t* spent)
{
    const used_char* records = st.view.used_chars;
    int32_t base = set->positions[0];
    if (set->positions[set->count - 1] - base >= NO_MEMBER)
        return;
    int32_t first = records[base].code;
    int32_t last = records[set->positions[set->count - 1]].code;
    size_t entries = (size_t)(last - first + 1);
    if (*spent + entries > DIRECT_TABLE_BUDGET)
        return;
    *spent += entries;
    set->direct = (uint16_t*)checked_alloc(entries * sizeof(uint16_t));
    set->direct_first = first;
    set->direct_last = last;
    set->direct_base = base;
    for (size_t i = 0; i < entries; i++)
        set->direct[i] = NO_MEMBER;
    for (int32_t r = 0; r < set->count; r++)
        set->direct[records[set->positions[r]].code - first] = (uint16_t)(set->positions[r] - base);
}

// Makes the sets again from used_chars (sorted), each member with its position.
static void index_used_chars()
{
    drop_sets();
    for (int32_t j = 0; j < st.view.used_count; j++) {
        const used_char& r = st.view.used_chars[j];
        add_index(find_set(r.font, r.kind), r.code);
    }
    for (char_set* set = st.char_sets; set != nullptr; set = set->next)
        set->positions = (int32_t*)checked_alloc((size_t)set->count * sizeof(int32_t));
    // The members of a set come in ascending order in used_chars.
    for (int32_t j = 0; j < st.view.used_count; j++) {
        char_set* set = existing_set(st.view.used_chars[j].font, st.view.used_chars[j].kind);
        set->positions[set->placed++] = j;
    }
    index_sets();
}

// The ranks of the sets with bits and the direct tables, once every set has its positions.
static void index_sets()
{
    for (char_set* set = st.char_sets; set != nullptr; set = set->next) {
        if (set->bits == nullptr)
            continue;
        size_t words = bit_words(set->kind);
        set->ranks = (uint16_t*)checked_alloc(words * sizeof(uint16_t));
        int before = 0;
        for (size_t w = 0; w < words; w++) {
            set->ranks[w] = (uint16_t)before;
            before += popcount(set->bits[w]);
        }
    }
    // The large sets first, then the small ones while the budget lasts.
    size_t spent = 0;
    for (char_set* set = st.char_sets; set != nullptr; set = set->next)
        if (set->bits != nullptr)
            make_direct_table(set, &spent);
    for (char_set* set = st.char_sets; set != nullptr; set = set->next)
        if (set->bits == nullptr)
            make_direct_table(set, &spent);
    st.generation++;
}

// The direct table of a class that has none.
static const uint16_t no_direct[1] = {NO_PAIR};

// The VIEW_WAYS entries of views where the view of (font, typeface, pass) may be.
static cached_view* view_row(font_number font, int typeface, int pass)
{
    uint64_t key = (uint64_t)font * 128 + (uint64_t)(typeface & 63) * 2 + (uint64_t)pass;
    return &st.views[((key * 0x9E3779B97F4A7C15u) >> (64 - VIEW_ROW_BITS)) * VIEW_WAYS];  // best-mixed bits
}

// The valid view of (font, typeface, pass), or nullptr.
static cached_view* find_view(font_number font, int typeface, int pass)
{
    cached_view* row = view_row(font, typeface, pass);
    for (size_t w = 0; w < VIEW_WAYS; w++) {
        cached_view& c = row[w];
        if (c.font == font && c.typeface == typeface && c.pass == pass && c.generation == st.generation)
            return &c;
    }
    return nullptr;
}

// Index i is recorded in the context (font, typeface) of the first pass: so its view says.
static void mark_known(font_number font, int typeface, int32_t i)
{
    if (cached_view* c = find_view(font, typeface, 0))
        c->known[i / 64] |= bit_of(i);
}

const pair_view* current_pair_view()
{
    if (!dvi_fonts.pair_font || st.pending_byte != -1)
        return nullptr;
    font_number font = dvi_fonts.cur_in_font;
    int typeface = dvi_fonts.cur_typeface;
    int pass = dvi_io.pass;
    if (cached_view* found = find_view(font, typeface, pass)) {
        found->used = ++st.clock;
        return &found->view;
    }
    cached_view* row = view_row(font, typeface, pass);
    cached_view* oldest = row;
    for (size_t w = 1; w < VIEW_WAYS; w++)
        if (st.clock - row[w].used > st.clock - oldest->used)
            oldest = &row[w];
    cached_view& cached = *oldest;
    if (st.context.font != font || st.context.typeface != typeface || st.context.pass != pass)
        st.context = {font, typeface, pass, {nullptr, nullptr, nullptr}};
    pair_view& v = cached.view;
    v.known = cached.known;
    memset(cached.known, 0, sizeof cached.known);
    const int32_t starts[3] = {0, st.view.level1_start, st.view.level2_start};
    for (int c = 0; c < 3; c++) {
        char_set*& set = st.context.sets[c];
        // Characters of levels 1 and 2 need a valid typeface (use_char says so).
        bool valid = c == 0 || (typeface >= 0 && typeface <= 26);
        if (set == nullptr && valid)
            set = existing_set(font, char_kind(starts[c], typeface));
        pair_class& pc = v.classes[c];
        pc = {no_direct, 0, 0, 0};
        if (set == nullptr || !valid)
            continue;
        if (pass == 0)
            for_each_member(set, [&cached](int32_t i) { cached.known[i / 64] |= bit_of(i); });
        if (pass == 1 && set->direct != nullptr)
            pc = {set->direct, set->direct_first, (uint32_t)(set->direct_last - set->direct_first),
                  set->direct_base};
    }
    v.level1_start = st.view.level1_start;
    v.level2_start = st.view.level2_start;
    v.max_char_index = (uint32_t)st.view.max_char_index;
    v.selects = st.selects;
    v.use_counts = st.view.use_counts;
    cached.font = font;
    cached.typeface = typeface;
    cached.pass = pass;
    cached.generation = st.generation;
    cached.used = ++st.clock;
    return &v;
}

void lookup_used_char(int t, font_number font, int32_t index, font_number* pk_font, int* code)
{
    int32_t pos = position_of(existing_set(font, char_kind(index, t)), index);
    *pk_font = st.view.pk_font_numbers[pos / 128];
    *code = pos % 128;
    if (st.view.use_counts != nullptr && st.view.use_counts[pos] < UINT32_MAX)
        st.view.use_counts[pos]++;
}

void reset_chars()
{
    drop_sets();
    free(st.view.used_chars);
    free(st.view.pk_font_numbers);
    free(st.selects);
    free(st.view.use_counts);
    st = initial_state();  // the set index's memory goes with the old one
}
