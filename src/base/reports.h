// reports: the characters that a run could not draw. A pair that the DVI pass
// drops (no character of GB 2312) and a character whose glyph is empty (other
// than the ideographic space) are each reported once, with the GB code, the
// code point and the first page they are on, and counted in a summary line
// that -q does not suppress. Nothing here changes the exit status.
#pragma once
#include <cstddef>
#include <cstdint>

// First pass: the \count0 of the page that begins.
void report_page(int32_t count0);
// First pass: (kind, index) is met for the first time in some font; keeps its page.
void report_first_use(int kind, int32_t index);
// First pass: a pair with the index `index` is dropped; `line` is the caller's.
// Printed (unless quiet) the first time that index is met.
void report_dropped_pair(int64_t index, int line);
// First pass: a pair of codes (high, low) of a placeholder font of a Unicode
// plane is dropped, a code not being a byte.
void report_dropped_wide_pair(int plane, int32_t high, int32_t low, int line);
// PK generation, in the order of the characters: the glyph of (kind, index),
// drawn from `font_file` (or the reason that there is none), is all white.
// Kept for report_summary unless it is the ideographic space or (kind, index)
// was reported before (at another size).
void report_empty_glyph(int kind, int32_t index, const char* font_file);
// End of the run: the empty glyphs, then the summary line when anything was
// reported (also when quiet).
void report_summary();
// The document is marked Vorsteg: its indices are not those of the GB 2312
// table, so reports give the codes alone.
void report_vorsteg_input();
// Start-of-run state: nothing reported, no pages.
void reset_reports();
