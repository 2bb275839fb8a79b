// reports: dropped pairs and empty glyphs, once each, and their summary.
#include "base/reports.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/char_kinds.h"
#include "base/molveran.h"
#include "gb/gb2312.h"

namespace {

constexpr int32_t INDEX_SPAN = 1 << 14;  // room per kind: every index the passes accept
constexpr uint32_t WIDE_IDEOGRAPHIC_SPACE = 0x3000;  // empty by nature in a plane-0 font
constexpr int64_t UNSEEN = INT64_MIN;     // first_page: (kind, index) not met
constexpr int64_t NO_PAGE = INT64_MIN + 1; // first_page: met before the first page began
constexpr int32_t IDEOGRAPHIC_SPACE = 0; // GB 2312 A1A1, empty by nature

struct report_state {
    int32_t page;                                   // \count0 of the current page (first pass)
    bool page_known;                                // a bop has been read
    std::vector<std::vector<int64_t>> first_page;   // [kind][index]: page of first use, made
                                                    // for a kind when it is first met
    std::set<int64_t> dropped;                      // indices of the dropped pairs reported
    std::vector<std::string> dropped_lines;         // their reports, in the order first met
    std::set<std::pair<int, int32_t>> empty;        // (kind, index) of the empty glyphs reported:
                                                    // a character at several sizes once
    std::vector<std::string> empty_lines;           // the empty-glyph reports, in order
    long empty_count;                               // characters with an empty glyph
    bool vorsteg;                                   // indices are not those of the GB 2312 table
};

report_state reports{0, false, {}, {}, {}, {}, {}, 0, false};

// "GB code RRCC (U+XXXX)" for an index of the table, the code alone beyond it
// (and for documents marked Vorsteg, whose indices are not those of the table).
std::string describe(int64_t index)
{
    char text[96];
    if (index < 0) {
        snprintf(text, sizeof text, "index %lld", (long long)index);
        return text;
    }
    long row = (long)(index / GB_ROW_CELLS) + 1, cell = (long)(index % GB_ROW_CELLS) + 1;
    uint32_t cp = reports.vorsteg || index >= GB_TABLE_SIZE ? 0 : gb_to_unicode((int)index);
    if (cp != 0)
        snprintf(text, sizeof text, "GB code %02ld%02ld (U+%04X)", row, cell, (unsigned)cp);
    else
        snprintf(text, sizeof text, "GB code %02ld%02ld (bytes 0x%02lX 0x%02lX, no character of GB 2312)",
                 row, cell, row + 32, cell + 32);
    return text;
}

std::string on_page(bool known, int32_t page)
{
    return known ? ", first on page " + std::to_string(page) : std::string();
}

// "U+XXXX" (five or six digits beyond the BMP) of a wide character.
std::string describe_wide(int kind, int32_t code)
{
    char text[32];
    snprintf(text, sizeof text, "U+%04X", (unsigned)wide_code_point(kind, code));
    return text;
}

// The typeface letter of a kind: '@' for kinds 0 and 1, 'A'.. for 2t and 2t + 1,
// and the wide kinds' own.
char typeface_of(int kind)
{
    if (is_wide_kind(kind))
        return (char)('@' + wide_kind_typeface(kind));
    return kind < 2 ? '@' : (char)('A' + kind / 2 - 1);
}

// Indices a kind's table of first pages has room for.
int32_t index_span(int kind)
{
    return is_wide_kind(kind) ? WIDE_CODES : INDEX_SPAN;
}

}  // namespace

void report_page(int32_t count0)
{
    reports.page = count0;
    reports.page_known = true;
}

void report_first_use(int kind, int32_t index)
{
    if (kind < 0 || index < 0 || index >= index_span(kind))
        return;
    if (reports.first_page.size() <= (size_t)kind)
        reports.first_page.resize((size_t)kind + 1);
    std::vector<int64_t>& pages = reports.first_page[(size_t)kind];
    if (pages.empty())
        pages.assign((size_t)index_span(kind), UNSEEN);
    if (pages[(size_t)index] == UNSEEN)
        pages[(size_t)index] = reports.page_known ? reports.page : NO_PAGE;
}

void report_dropped_pair(int64_t index, int line)
{
    if (!options.quiet)
        warning("invalid char no.", line);  // at every occurrence, as it always was
    if (!reports.dropped.insert(index).second)
        return;
    reports.dropped_lines.push_back("Warning: invalid char no. " + describe(index) + " dropped"
                                    + on_page(reports.page_known, reports.page) + ".\n");
}

void report_dropped_wide_pair(int plane, int32_t high, int32_t low, int line)
{
    if (!options.quiet)
        warning("invalid char no.", line);
    int64_t key = ((int64_t)1 << 62) | ((int64_t)plane << 56) | ((int64_t)((uint32_t)high & 0xFFFFFFF) << 28)
                  | (int64_t)((uint32_t)low & 0xFFFFFFF);
    if (!reports.dropped.insert(key).second)
        return;
    char text[160];
    snprintf(text, sizeof text,
             "Warning: invalid char no. codes %ld %ld of a plane-%d placeholder font (bytes 0..255 expected) "
             "dropped",
             (long)high, (long)low, plane);
    reports.dropped_lines.push_back(text + on_page(reports.page_known, reports.page) + ".\n");
}

void report_empty_glyph(int kind, int32_t index, const char* font_file)
{
    bool wide = is_wide_kind(kind);
    if (wide ? wide_code_point(kind, index) == WIDE_IDEOGRAPHIC_SPACE : index == IDEOGRAPHIC_SPACE)
        return;
    if (!reports.empty.insert({kind, index}).second)
        return;
    reports.empty_count++;
    int64_t page = kind >= 0 && (size_t)kind < reports.first_page.size() && index >= 0 && index < index_span(kind)
                       && !reports.first_page[(size_t)kind].empty()
                       ? reports.first_page[(size_t)kind][(size_t)index]
                       : UNSEEN;
    bool known = page != UNSEEN && page != NO_PAGE;
    char text[640];
    snprintf(text, sizeof text, "Warning: no glyph for %s in typeface %c (%s)%s; it prints blank.\n",
             (wide ? describe_wide(kind, index) : describe(index)).c_str(), typeface_of(kind), font_file, on_page(known, known ? (int32_t)page : 0).c_str());
    reports.empty_lines.push_back(text);
}

void report_summary()
{
    if (!options.quiet) {
        for (const std::string& line : reports.dropped_lines)
            fputs(line.c_str(), stderr);
        for (const std::string& line : reports.empty_lines)
            fputs(line.c_str(), stderr);
    }
    long dropped = (long)reports.dropped.size();
    if (dropped == 0 && reports.empty_count == 0)
        return;
    fprintf(stderr, "Characters not drawn: %ld without a glyph, %ld invalid pair%s dropped.\n",
            reports.empty_count, dropped, dropped == 1 ? "" : "s");
}

void reset_reports()
{
    reports.page = 0;
    reports.page_known = false;
    reports.first_page.clear();
    reports.dropped.clear();
    reports.dropped_lines.clear();
    reports.empty.clear();
    reports.empty_lines.clear();
    reports.empty_count = 0;
    reports.vorsteg = false;
}

void report_vorsteg_input()
{
    reports.vorsteg = true;
}
