/*
 * Turns the range a user asks for into first and last rows, and maps an index in the output file
 * back to the GB 2312 index it is drawn from. Both steps take the Vorsteg flag and must get the
 * same value, since it picks the raised rows here and undoes that shift there.
 */
#include "char_range.h"

#include <cstdlib>

namespace {

struct named_range {
    const char* name;
    char_range plain;    // rows for ordinary documents
    char_range raised;   // rows for Vorsteg documents
};

const named_range NAMED_RANGES[] = {
    {"symbols", {1, 15}, {1, 20}},
    {"level1", {16, 55}, {21, 60}},
    {"level2", {56, 87}, {61, 92}},
    {"all", {1, 87}, {1, 92}},
};

// Two digits at most, so atoi cannot overflow; "0" and "00" pass the digit test and fail the row
// check.
bool parse_row(const std::string& text, int& row) {
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    row = std::atoi(text.c_str());
    return row >= 1 && row <= 94;
}

}  // namespace

bool parse_range(const std::string& text, bool vorsteg, char_range& range, std::string& error) {
    for (const named_range& n : NAMED_RANGES) {
        if (text == n.name) {
            range = vorsteg ? n.raised : n.plain;
            return true;
        }
    }
    // Without a dash, substr takes the whole text, so "7" means 7-7; "5-" leaves an empty last row
    // and is refused.
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    if (!parse_row(first, range.first_row) || !parse_row(last, range.last_row) ||
        range.first_row > range.last_row) {
        error = "bad range \"" + text + "\": give symbols, level1, level2, all, or rows ROW1-ROW2 within 1-94";
        return false;
    }
    return true;
}

// With vorsteg, 1409 stays 1409, 1410 to 1879 give -1, and 1880 (row 21) gives 1410 (row 16).
int source_index(int index, bool vorsteg) {
    if (!vorsteg || index < 15 * 94) return index;
    if (index < 20 * 94) return -1;
    return index - VORSTEG_SHIFT;
}
